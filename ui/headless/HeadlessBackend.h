// A full backend with no window system. Tests drive it: a virtual clock (advance time and the
// due timer ticks fire, re-entrantly where a handler processes messages), user actions through
// the controls' Perform* methods (dispatched inside the application's guard by Act), scripted
// answers for dialogs and message boxes, and a record of what was shown.
//
// Built into a real program (MakeDefaultBackend where there is no window system) it runs in real
// time and writes each message box and each change of a label's caption as a line: message
// boxes on standard error, captions on standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/Backend.h"
#include "ui/Types.h"

namespace tarvo::ui {

class FolderTree;

class HeadlessBackend : public Backend {
 public:
  enum class Clock { kVirtual, kReal };
  explicit HeadlessBackend(Clock clock = Clock::kVirtual);
  ~HeadlessBackend() override;

  // ---- what tests do -----------------------------------------------------------------------

  // Virtual time in milliseconds since the backend was made.
  int64_t now_ms() const { return now_ms_; }
  // Moves the virtual clock forward, firing every timer tick that falls due on the way, in
  // time order. Stops early once the application has terminated.
  void AdvanceTime(int64_t ms);
  // Each ProcessMessages call moves the virtual clock by this much first (default 0), so a long
  // busy handler that processes messages sees time pass and ticks arrive inside it.
  void SetTimePerProcessMessages(int64_t ms) { time_per_process_messages_ = ms; }

  // Runs a user's action inside the application's guard, as the event loop would.
  void Act(const std::function<void()>& action);

  // Message boxes shown so far, in order.
  struct MessageBoxRecord {
    MessageKind kind;
    std::string caption;
    std::string text;
  };
  const std::vector<MessageBoxRecord>& message_boxes() const { return message_boxes_; }
  // Called while a modal message box shows (before it is answered with OK). It may advance the
  // clock, so that timer ticks arrive during the box. Default: nothing.
  std::function<void(const MessageBoxRecord&)> on_message_box;

  // Called when a form is shown modally; it acts as the user (click, select, type) and must
  // close the form or set its modal result. When it returns with the form still open, the
  // backend closes it as the close box would. Default: closes at once.
  std::function<void(Form& form)> on_modal_form;

  // Answers for the next file-open dialogs, in order: the chosen full paths, or nullopt for
  // Cancel. With no answer queued the dialog is cancelled.
  void QueueOpenDialogAnswer(std::optional<std::vector<std::string>> files);
  // The answers of the next Yes/No questions, in order; a question with none queued is
  // answered No. Each question is recorded in message_boxes() as a warning.
  void QueueYesNoAnswer(bool yes);
  // What the open dialogs were asked: their filter and initial file name, in order.
  struct OpenDialogRecord {
    std::string filter;
    std::string file_name;
    bool multi_select;
  };
  const std::vector<OpenDialogRecord>& open_dialogs() const { return open_dialogs_; }

  // Window operations requested, in order, for z-order and visibility checks, e.g.
  // "show MainF", "back MainF", "front MainF", "foreground MainF", "hide MainF".
  const std::vector<std::string>& window_log() const { return window_log_; }
  // Caption changes of labels, in order ("Info: Please wait ...").
  const std::vector<std::string>& caption_log() const { return caption_log_; }
  // How often Repaint was asked of a control, by name.
  int repaint_count(const std::string& control_name) const;

  void SetScreenSize(Size size) { screen_ = size; }

  // The keyboard focus: the form's first tab stop (Form::FirstFocusControl), given when a form
  // first shows; nullptr before that or once that form is gone.
  const Control* focused() const { return focused_; }

  // The session manager's questions at log-off or shutdown, put to the main form: may the
  // session end (the close query's answer), and then that it does end.
  bool PerformQueryEndSession();
  void PerformEndSession();

  // Folder trees of the headless backend show the real file system. Selecting by path selects
  // an existing folder under its normalized full path (absolute, "." and ".." resolved, no
  // trailing separator except on a root, which keeps it: "/" or "C:\"); a path that names no
  // folder leaves the selection as it was. A new tree has its root selected: "/" on Linux, and
  // on Windows (wine included) the root of the system drive (%SystemDrive%, normally "C:\"),
  // or the current drive's root when that is unknown.
  static std::string FolderTreeRoot();

  // Run() in virtual time goes from tick to tick until the application terminates, no timer
  // runs any more, or this much virtual time has passed, so a test of a program that never
  // ends cannot hang.
  static constexpr int64_t kRunLimitMs = 24 * 60 * 60 * 1000;

  // ---- Backend ---------------------------------------------------------------------------------
  void Attach(Application& app) override;
  std::unique_ptr<Peer> CreatePeer(Control& control) override;
  void MenuChanged(Form& form, MenuItem& item) override;
  void ShowForm(Form& form) override;
  void HideForm(Form& form) override;
  void SendToBack(Form& form) override;
  void BringToFront(Form& form) override;
  void SetForeground(Form& form) override;
  void Run() override;
  void ProcessMessages() override;
  void Wait(int ms) override;
  void RunModal(Form& form) override;
  void TimerChanged(Timer& timer) override;
  void TimerRemoved(Timer& timer) override;
  void ShowMessageBox(MessageKind kind, const std::string& text,
                      const std::string& caption) override;
  bool RunOpenDialog(OpenDialog& dialog) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  Size ScreenSize() const override { return screen_; }
  // No system window: the backend itself stands for it, so a caller can tell that a handle
  // was passed on.
  void* NativeOwner() const override { return const_cast<HeadlessBackend*>(this); }
  void FormDestroyed(Form& form) override;

 private:
  struct TimerState;
  void FireDueTimers();
  void LogCaption(const Control& control);
  void CountRepaint(const Control& control);
  // Brings now_ms_ up to the real time elapsed (real-time mode only).
  void SyncRealClock();
  TimerState* FindTimer(const Timer& timer) const;
  TimerState* NextDueTimer() const;

  Clock clock_;
  Application* app_ = nullptr;
  int64_t now_ms_ = 0;
  int64_t time_per_process_messages_ = 0;
  Size screen_{1024, 768};
  std::vector<MessageBoxRecord> message_boxes_;
  std::deque<std::optional<std::vector<std::string>>> open_answers_;
  std::deque<bool> yes_no_answers_;
  std::vector<OpenDialogRecord> open_dialogs_;
  std::vector<std::string> window_log_;
  std::vector<std::string> caption_log_;
  std::vector<std::pair<std::string, int>> repaints_;
  std::vector<TimerState*> timers_;
  uint64_t next_timer_seq_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // How often each open modal form was handed to RunModal without closing (runaway guard).
  std::map<const Form*, int> modal_rounds_;
  std::vector<const Form*> shown_forms_;
  const Control* focused_ = nullptr;
  const Form* focused_form_ = nullptr;
  friend class HeadlessPeer;
  friend class HeadlessFolderTreePeer;
};

}  // namespace tarvo::ui
