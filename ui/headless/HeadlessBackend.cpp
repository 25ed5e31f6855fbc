/*
 * Stands in for a window system by keeping all UI effects in memory: label captions, repaint
 * counts per control name, window actions, focus and message boxes are recorded for tests to read,
 * and dialogs are answered from queues the tests fill beforehand. Each control gets a peer from
 * CreatePeer that reports caption changes and repaints back here, while folder trees get a peer
 * that holds their own selection. Timers live as heap TimerState records owned by `timers_`, and
 * ProcessMessages, Wait, AdvanceTime and Run all reach FireDueTimers, which handlers may re-enter.
 * Attach must come first, since most methods dereference `app_`.
 */
#include "ui/headless/HeadlessBackend.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

namespace tarvo::ui {

namespace fs = std::filesystem;

// Owned by `timers_`, freed in the destructor or TimerRemoved; `due` is an absolute time on the
// backend clock `now_ms_`.
struct HeadlessBackend::TimerState {
  Timer* timer;
  uint64_t seq;  // creation order breaks ties between timers due at the same time
  bool active = false;
  int64_t due = 0;
};

namespace {

// The bytes are reinterpreted as char8_t so fs::path reads them as UTF-8 whatever the narrow
// encoding; Utf8FromPath does the reverse.
fs::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The full, normalized path of an existing folder; nullopt when `text` names no folder.
std::optional<std::string> NormalizeFolder(const std::string& text) {
  // Empty text is rejected up front, and the error_code overloads turn file-system failures into
  // nullopt instead of exceptions.
  if (text.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path path = PathFromUtf8(text);
  if (!fs::is_directory(path, ec)) return std::nullopt;
  // lexically_normal resolves "." and ".." by text alone; a trailing separator can survive it,
  // hence the loop below.
  const fs::path full = fs::absolute(path, ec).lexically_normal();
  if (ec) return std::nullopt;
  std::string result = Utf8FromPath(full);
  // Separators are stripped only past the root, so "/tmp/Backup/" becomes "/tmp/Backup" while "/"
  // or "C:\" keep theirs.
  const size_t root_length = Utf8FromPath(full.root_path()).size();
  while (result.size() > root_length && (result.back() == '/' || result.back() == '\\')) {
    result.pop_back();
  }
  return result;
}

}  // namespace

// ---- peers ------------------------------------------------------------------------------------

class HeadlessPeer : public Peer {
 public:
  HeadlessPeer(HeadlessBackend& backend, Control& control) : backend_(backend), control_(control) {}
  void Update(Property property) override {
    // Only caption changes of labels are logged; all other property updates are ignored.
    if (property == Property::kCaption && control_.kind() == ControlKind::kLabel) {
      backend_.LogCaption(control_);
    }
  }
  void RepaintNow() override { backend_.CountRepaint(control_); }

 private:
  HeadlessBackend& backend_;
  Control& control_;
};

class HeadlessFolderTreePeer : public FolderTreePeer {
 public:
  // The selection starts at the root, so selecting the root first raises no change.
  HeadlessFolderTreePeer(HeadlessBackend& backend, FolderTree& tree)
      : backend_(backend), tree_(tree), selected_(HeadlessBackend::FolderTreeRoot()) {}
  void Update(Property) override {}
  void RepaintNow() override { backend_.CountRepaint(tree_); }
  void SelectPath(const std::string& path) override {
    const std::optional<std::string> folder = NormalizeFolder(path);
    // A path that names no folder, or one equal to the current selection, returns without
    // notifying the tree.
    if (!folder || *folder == selected_) return;
    selected_ = *folder;
    tree_.NotifySelectionChanged();
  }
  std::string SelectedPath() const override { return selected_; }

 private:
  HeadlessBackend& backend_;
  FolderTree& tree_;
  std::string selected_;
};

std::string HeadlessBackend::FolderTreeRoot() {
  std::error_code ec;
  // Prefers the SystemDrive variable plus a backslash when that is a folder, then the root of the
  // current directory, then "/".
  if (const char* drive = std::getenv("SystemDrive"); drive != nullptr && *drive != '\0') {
    const std::string root = std::string(drive) + "\\";
    if (fs::is_directory(PathFromUtf8(root), ec)) return root;
  }
  const fs::path current = fs::current_path(ec);
  if (!ec && !current.root_path().empty()) return Utf8FromPath(current.root_path());
  return "/";
}

// ---- construction ---------------------------------------------------------------------------

HeadlessBackend::HeadlessBackend(Clock clock) : clock_(clock) {}

// Frees only the TimerState records; the Timer objects they point to are not owned here.
HeadlessBackend::~HeadlessBackend() {
  for (TimerState* state : timers_) delete state;
}

void HeadlessBackend::Attach(Application& app) {
  app_ = &app;
}

// Folder trees get a peer that holds their selection; every other control kind gets HeadlessPeer.
std::unique_ptr<Peer> HeadlessBackend::CreatePeer(Control& control) {
  if (control.kind() == ControlKind::kFolderTree) {
    return std::make_unique<HeadlessFolderTreePeer>(*this, static_cast<FolderTree&>(control));
  }
  return std::make_unique<HeadlessPeer>(*this, control);
}

void HeadlessBackend::MenuChanged(Form&, MenuItem&) {}

// ---- what was shown ---------------------------------------------------------------------------

void HeadlessBackend::LogCaption(const Control& control) {
  std::string line = control.name() + ": " + control.caption();
  // With the real clock the line is also echoed to standard output.
  if (clock_ == Clock::kReal) std::cout << line << std::endl;
  caption_log_.push_back(std::move(line));
}

void HeadlessBackend::CountRepaint(const Control& control) {
  // A linear search keyed by name, so controls sharing a name share one count; first repaints keep
  // their order.
  for (auto& [name, count] : repaints_) {
    if (name == control.name()) {
      ++count;
      return;
    }
  }
  repaints_.emplace_back(control.name(), 1);
}

int HeadlessBackend::repaint_count(const std::string& control_name) const {
  for (const auto& [name, count] : repaints_) {
    if (name == control_name) return count;
  }
  return 0;
}

void HeadlessBackend::ShowForm(Form& form) {
  window_log_.push_back("show " + form.name());
  // Every show is logged, but only a form's first show moves focus to it.
  if (std::find(shown_forms_.begin(), shown_forms_.end(), &form) == shown_forms_.end()) {
    shown_forms_.push_back(&form);
    focused_ = form.FirstFocusControl();
    focused_form_ = &form;
  }
}

void HeadlessBackend::FormDestroyed(Form& form) {
  // Drops every pointer kept to the form so none dangles after destruction.
  modal_rounds_.erase(&form);
  shown_forms_.erase(std::remove(shown_forms_.begin(), shown_forms_.end(), &form),
                     shown_forms_.end());
  if (focused_form_ == &form) {
    focused_ = nullptr;
    focused_form_ = nullptr;
  }
}

bool HeadlessBackend::PerformQueryEndSession() {
  Form* main = app_->main_form();
  // With no main form the session may always end.
  return main == nullptr || main->QueryEndSession();
}

void HeadlessBackend::PerformEndSession() {
  if (Form* main = app_->main_form()) main->EndSession();
}
void HeadlessBackend::HideForm(Form& form) {
  window_log_.push_back("hide " + form.name());
}
void HeadlessBackend::SendToBack(Form& form) {
  window_log_.push_back("back " + form.name());
}
void HeadlessBackend::BringToFront(Form& form) {
  window_log_.push_back("front " + form.name());
}
void HeadlessBackend::SetForeground(Form& form) {
  window_log_.push_back("foreground " + form.name());
}

// ---- user actions and dialogs -----------------------------------------------------------------

void HeadlessBackend::Act(const std::function<void()>& action) {
  // Runs a simulated user action under the application's guard; the error test shows an exception
  // thrown there ending up as an error message box.
  app_->Guarded(action);
}

void HeadlessBackend::ShowMessageBox(MessageKind kind, const std::string& text,
                                     const std::string& caption) {
  // A copy: a box shown from inside the hook appends to the record while this one is open.
  const MessageBoxRecord record{kind, caption, text};
  // Every box is recorded; with the real clock it is also printed to standard error before the
  // hook runs.
  message_boxes_.push_back(record);
  if (clock_ == Clock::kReal) std::cerr << "[" << caption << "] " << text << std::endl;
  if (on_message_box) on_message_box(record);
}

bool HeadlessBackend::AskYesNo(const std::string& text, const std::string& caption) {
  // The question is recorded as a warning box; answers are used first in, first out, and with none
  // queued the answer is no.
  ShowMessageBox(MessageKind::kWarning, text, caption);
  if (yes_no_answers_.empty()) return false;
  const bool yes = yes_no_answers_.front();
  yes_no_answers_.pop_front();
  return yes;
}

void HeadlessBackend::QueueYesNoAnswer(bool yes) {
  yes_no_answers_.push_back(yes);
}

void HeadlessBackend::QueueOpenDialogAnswer(std::optional<std::vector<std::string>> files) {
  open_answers_.push_back(std::move(files));
}

bool HeadlessBackend::RunOpenDialog(OpenDialog& dialog) {
  // Every request is recorded; an empty queue or a queued nullopt means cancel, and only a list of
  // files sets a result.
  open_dialogs_.push_back({dialog.filter, dialog.file_name, dialog.allow_multi_select});
  if (open_answers_.empty()) return false;
  std::optional<std::vector<std::string>> answer = std::move(open_answers_.front());
  open_answers_.pop_front();
  if (!answer) return false;
  dialog.SetResult(std::move(*answer));
  return true;
}

void HeadlessBackend::RunModal(Form& form) {
  auto still_open = [&] {
    return !form.closed() && form.modal_result() == ModalResult::kNone && !app_->terminated();
  };
  // The hook plays the user inside the modal form.
  if (on_modal_form) app_->Guarded([&] { on_modal_form(form); });
  // A user who walks away from a dialog closes it with the close box.
  if (still_open()) app_->Guarded([&] { form.Close(); });
  if (form.closed() || app_->terminated()) {
    modal_rounds_.erase(&form);
    return;
  }
  // Here the form refused to close; ShowModal hands it back to us while the user insists.
  if (still_open() || ++modal_rounds_[&form] > 100) {
    modal_rounds_.erase(&form);
    throw std::logic_error("The modal form " + form.name() + " cannot be closed");
  }
}

// ---- time -----------------------------------------------------------------------------------

void HeadlessBackend::SyncRealClock() {
  // The virtual clock moves only through AdvanceTime; the real one counts milliseconds since
  // `start_`.
  if (clock_ != Clock::kReal) return;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  now_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

HeadlessBackend::TimerState* HeadlessBackend::FindTimer(const Timer& timer) const {
  for (TimerState* state : timers_) {
    if (state->timer == &timer) return state;
  }
  return nullptr;
}

HeadlessBackend::TimerState* HeadlessBackend::NextDueTimer() const {
  TimerState* next = nullptr;
  for (TimerState* state : timers_) {
    if (!state->active) continue;
    if (next == nullptr || state->due < next->due ||
        (state->due == next->due && state->seq < next->seq)) {
      next = state;
    }
  }
  return next;
}

void HeadlessBackend::TimerChanged(Timer& timer) {
  TimerState* state = FindTimer(timer);
  if (state == nullptr) {
    // Sequence numbers grow with each new timer, which fixes the tie order in NextDueTimer.
    state = new TimerState{&timer, next_timer_seq_++};
    timers_.push_back(state);
  }
  SyncRealClock();
  // Any change restarts the interval, as re-arming a system timer does.
  state->active = timer.enabled() && timer.interval() > 0;
  // `due` is set even when inactive; for example, interval 100 at now 250 gives due 350.
  state->due = now_ms_ + timer.interval();
}

void HeadlessBackend::TimerRemoved(Timer& timer) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](TimerState* s) { return s->timer == &timer; });
  // A timer never seen by TimerChanged is ignored.
  if (it == timers_.end()) return;
  delete *it;
  timers_.erase(it);
}

// Fires every tick due by now_ms_, earliest first. A handler may process messages, which comes
// back here: that is how a tick is delivered inside a running tick handler. The state is looked
// up afresh each round because a handler may destroy timers (and their forms).
void HeadlessBackend::FireDueTimers() {
  while (app_ != nullptr && !app_->terminated()) {
    TimerState* state = NextDueTimer();
    if (state == nullptr || state->due > now_ms_) return;
    // A system timer keeps one tick pending at most: missed ticks collapse into this one.
    const int64_t interval = state->timer->interval();
    // `due` is advanced before Fire so a nested call from the handler does not fire the same tick
    // again; with due 300, interval 100 and now 550 it becomes 600 and fires once.
    do {
      state->due += interval;
    } while (state->due <= now_ms_);
    state->timer->Fire();
  }
}

void HeadlessBackend::AdvanceTime(int64_t ms) {
  if (clock_ == Clock::kReal) {
    Wait(static_cast<int>(ms));
    return;
  }
  // A negative step counts as zero. The loop moves the clock to each due time up to the target;
  // for example, a 100 ms timer from 0 to 250 fires at 100 and 200, then the clock rests at 250.
  const int64_t target = now_ms_ + std::max<int64_t>(ms, 0);
  while (app_ != nullptr && !app_->terminated()) {
    TimerState* next = NextDueTimer();
    if (next == nullptr || next->due > target) break;
    // Nested calls may have moved the clock past this tick already.
    now_ms_ = std::max(now_ms_, next->due);
    FireDueTimers();
  }
  // After termination the clock stays where the last tick left it.
  if (app_ == nullptr || !app_->terminated()) now_ms_ = std::max(now_ms_, target);
}

void HeadlessBackend::ProcessMessages() {
  if (clock_ == Clock::kReal) {
    SyncRealClock();
    FireDueTimers();
    return;
  }
  // In virtual mode each call moves time forward by `time_per_process_messages_`.
  AdvanceTime(time_per_process_messages_);
}

void HeadlessBackend::Wait(int ms) {
  if (clock_ == Clock::kVirtual) {
    AdvanceTime(ms);
    return;
  }
  SyncRealClock();
  const int64_t deadline = now_ms_ + std::max(ms, 0);
  while (!app_->terminated()) {
    FireDueTimers();
    SyncRealClock();
    if (now_ms_ >= deadline) return;
    TimerState* next = NextDueTimer();
    // Sleeps until the next tick or the deadline, whichever comes first, and at least 1 ms so the
    // loop does not spin.
    const int64_t until = next != nullptr ? std::min(next->due, deadline) : deadline;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(until - now_ms_, 1)));
    SyncRealClock();
  }
}

void HeadlessBackend::Run() {
  // In virtual mode the run stops at kRunLimitMs past its start, so a repeating timer cannot keep
  // it going forever.
  const int64_t limit = now_ms_ + kRunLimitMs;
  while (!app_->terminated()) {
    SyncRealClock();
    FireDueTimers();
    if (app_->terminated()) return;
    TimerState* next = NextDueTimer();
    if (next == nullptr) {
      // The virtual clock returns with no active timers without terminating, leaving the
      // application running for the test to go on.
      if (clock_ == Clock::kVirtual) return;
      // Without a window system and with no timer running nothing can happen any more: the
      // session ends as if the user closed the main window.
      if (Form* main = app_->main_form()) app_->Guarded([main] { main->Close(); });
      app_->Terminate();
      return;
    }
    if (clock_ == Clock::kVirtual) {
      if (next->due > limit) return;
      AdvanceTime(next->due - now_ms_);
    } else {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::max<int64_t>(next->due - now_ms_, 1)));
    }
  }
}

}  // namespace tarvo::ui
