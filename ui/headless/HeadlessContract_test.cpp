// The backend contract on the headless backend: virtual time, a message box that stays open
// (while the clock moves on) until the test answers it, modal forms and dialogs answered from
// the script.
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "ui/headless/HeadlessBackend.h"
#include "ui/testing/BackendContract.h"

namespace tarvo::ui::testing {
namespace {

// Puts the headless backend under the shared backend contract. Message boxes stay open while the
// virtual clock moves on in 10 ms steps, until AnswerMessageBox takes them, and each modal form
// runs the act that WhenModal queued for it.
class HeadlessDriver : public BackendDriver {
 public:
  std::unique_ptr<Backend> MakeBackend() override {
    auto backend = std::make_unique<HeadlessBackend>();
    // A busy handler's ProcessMessages sees time pass.
    backend->SetTimePerProcessMessages(10);
    backend->on_message_box = [this](const HeadlessBackend::MessageBoxRecord& box) {
      ShowMessageBox(SeenMessageBox{box.kind, box.caption, box.text});
    };
    backend->on_modal_form = [this](Form& form) { RunModalAct(form); };
    // The caller owns the returned backend and backend_ only borrows it, so every later driver
    // call needs that backend to still exist.
    backend_ = backend.get();
    return backend;
  }
  int64_t NowMs() override { return backend_->now_ms(); }
  // Empty: a busy handler sees time pass through the 10 ms that each ProcessMessages call adds.
  void BusyWork() override {}

  std::optional<SeenMessageBox> AnswerMessageBox() override {
    // Clearing open_box_ ends the wait loop in ShowMessageBox at its next check; with no box open,
    // nothing is recorded.
    std::optional<SeenMessageBox> box = std::exchange(open_box_, std::nullopt);
    if (box) answered_.push_back(*box);
    return box;
  }
  void AnswerMessageBoxesWhenTheyShow() override { answer_at_once_ = true; }
  const std::vector<SeenMessageBox>& answered() const override { return answered_; }

  void WhenModal(Form& form, std::function<void()> act) override {
    modal_acts_.emplace_back(&form, std::move(act));
  }
  void Click(Control& control) override {
    backend_->Act([&] {
      switch (control.kind()) {
        case ControlKind::kButton:
          static_cast<Button&>(control).PerformClick();
          break;
        case ControlKind::kCheckBox:
          static_cast<CheckBox&>(control).PerformClick();
          break;
        case ControlKind::kRadioButton:
          static_cast<RadioButton&>(control).PerformClick();
          break;
        default:
          ADD_FAILURE() << control.name() << " takes no clicks";
      }
    });
  }
  void SelectRow(ListBox& list, int row) override {
    backend_->Act([&] { list.PerformSelect(row); });
  }
  void SelectPage(PageControl& pages, int index) override {
    // at() throws std::out_of_range for an index past the last page.
    backend_->Act([&] { pages.PerformSelectPage(pages.pages().at(index)); });
  }
  void StepRight(ScrollBar& bar) override {
    backend_->Act([&] { bar.PerformStep(1); });
  }
  void Type(Edit& edit, const std::string& text) override {
    backend_->Act([&] { edit.PerformType(text); });
  }
  void CloseBox(Form& form) override {
    backend_->Act([&] { form.Close(); });
  }
  void DropFiles(Form& form, const std::vector<std::string>& paths) override {
    backend_->Act([&] { form.PerformDropFiles(paths); });
  }
  void AnswerOpenDialog(std::optional<std::vector<std::string>> files) override {
    backend_->QueueOpenDialogAnswer(std::move(files));
  }

 private:
  // A box nobody answers at once stays open while virtual time goes on, as a real one does
  // while the user reads it.
  void ShowMessageBox(const SeenMessageBox& box) {
    // Once set, boxes are recorded as answered on the spot and the clock does not move.
    if (answer_at_once_) {
      answered_.push_back(box);
      return;
    }
    open_box_ = box;
    // Each turn advances 10 ms and fires the ticks due; a test's tick handler may answer the box,
    // which ends the loop before kPatienceMs of virtual time is used up.
    for (int64_t waited = 0; open_box_ && waited < kPatienceMs; waited += 10) {
      backend_->AdvanceTime(10);
    }
    if (open_box_) {
      ADD_FAILURE() << "Nobody answered the message box \"" << box.text << "\"";
      // Dropped, so a later AnswerMessageBox does not take a box that is already gone.
      open_box_.reset();
    }
  }
  void RunModalAct(Form& form) {
    auto it = std::find_if(modal_acts_.begin(), modal_acts_.end(),
                           [&](const auto& pending) { return pending.first == &form; });
    // With no act queued it returns, and the backend then closes the form as its close box would.
    if (it == modal_acts_.end()) return;
    // Taken out and erased before running, because the act may queue or consume other acts and
    // would invalidate the iterator.
    std::function<void()> act = std::move(it->second);
    modal_acts_.erase(it);
    act();
  }

  HeadlessBackend* backend_ = nullptr;
  bool answer_at_once_ = false;
  std::optional<SeenMessageBox> open_box_;
  std::vector<SeenMessageBox> answered_;
  std::deque<std::pair<Form*, std::function<void()>>> modal_acts_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Headless, BackendContract, HeadlessDriver);

}  // namespace
}  // namespace tarvo::ui::testing
