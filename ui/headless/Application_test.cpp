// The application object on the headless backend: timers in virtual time, closing and
// termination, the script's part of modal forms and dialogs, real-time mode. What every backend
// does (re-entrant ticks, the guard, message boxes, modal forms) is in HeadlessContract_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/testing/HeadlessTest.h"

namespace tarvo::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Like the runner's bar: a one-second timer whose handler the test supplies.
class TickForm : public Form {
 public:
  // Timer1 is a member, so its one-second interval is set before any test assigns on_tick. While
  // on_tick is empty, each tick does nothing.
  explicit TickForm(Application& app, std::string name = "MainF") : Form(app, std::move(name)) {
    Timer1.SetInterval(1000);
    Timer1.on_timer = [this](Timer&) {
      if (on_tick) on_tick();
    };
  }
  std::function<void()> on_tick;
  Timer Timer1{*this, "Timer1"};
};

class ApplicationTest : public HeadlessTest {};

// Fast ticks every 400 ms and Timer1 every 1000 ms. By 999 only 400 and 800 have passed; by 2200
// both were due at 2000, where Timer1 fires first.
TEST_F(ApplicationTest, TicksFireInTimeOrderAsTheVirtualClockAdvances) {
  auto& form = app_.CreateForm<TickForm>();
  std::vector<std::string> ticks;
  form.on_tick = [&] { ticks.push_back("A@" + std::to_string(backend_.now_ms())); };
  Timer fast(form, "Fast");
  fast.SetInterval(400);
  fast.on_timer = [&](Timer&) { ticks.push_back("B@" + std::to_string(backend_.now_ms())); };

  backend_.AdvanceTime(999);
  EXPECT_THAT(ticks, ElementsAre("B@400", "B@800"));
  backend_.AdvanceTime(1201);
  EXPECT_THAT(ticks,
              ElementsAre("B@400", "B@800", "A@1000", "B@1200", "B@1600", "A@2000", "B@2000"));
  // AdvanceTime moves the clock by exactly the amount asked: 999 + 1201 = 2200.
  EXPECT_EQ(backend_.now_ms(), 2200);

  // Disabling stops the ticks; enabling restarts the interval from now.
  ticks.clear();
  fast.SetEnabled(false);
  form.Timer1.SetEnabled(false);
  // Both timers are off from 2200 to 7200; Timer1, enabled again at 7200, next fires at 8200.
  backend_.AdvanceTime(5000);
  EXPECT_THAT(ticks, IsEmpty());
  form.Timer1.SetEnabled(true);
  backend_.AdvanceTime(1000);
  EXPECT_THAT(ticks, ElementsAre("A@8200"));
}

class FailingCreateForm : public Form {
 public:
  explicit FailingCreateForm(Application& app) : Form(app, "MainF") {
    on_create = [this](Control&) {
      Info.SetCaption("half way");
      // The caption set before the throw stays, so the handler's earlier work is not undone.
      throw std::out_of_range("Range check error");
    };
  }
  Label Info{this, "Info"};
};

TEST_F(ApplicationTest, AnErrorInTheCreationEventIsShownAndTheFormStillComesUp) {
  auto& form = app_.CreateForm<FailingCreateForm>();
  // The guard turns the exception into one message box with its text. CreateForm still shows the
  // form and makes it the main form.
  EXPECT_THAT(Boxes(backend_), ElementsAre("TARVO Control|Range check error"));
  EXPECT_EQ(form.Info.caption(), "half way");
  EXPECT_TRUE(form.visible());
  EXPECT_THAT(backend_.window_log(), ElementsAre("show MainF"));
  EXPECT_EQ(app_.main_form(), &form);
}

TEST_F(ApplicationTest, CloseRunsQueryThenCloseEventThenHidesAndTheMainFormTerminates) {
  auto& form = app_.CreateForm<TickForm>();
  std::vector<std::string> events;
  bool allow = false;
  CloseAction action_seen = CloseAction::kNone;
  form.on_close_query = [&](Control&, bool& can_close) {
    events.push_back("query");
    can_close = allow;
  };
  form.on_close = [&](Control&, CloseAction& action) {
    events.push_back("close");
    action_seen = action;
  };
  // With allow false only the query runs, so the form stays visible and the application keeps
  // running.
  form.Close();
  EXPECT_THAT(events, ElementsAre("query"));
  EXPECT_FALSE(form.closed());
  EXPECT_TRUE(form.visible());
  EXPECT_FALSE(app_.terminated());

  allow = true;
  // Now the query allows, and the close event sees the default kHide. The form hides and, as the
  // main form, terminates the application.
  form.Close();
  EXPECT_THAT(events, ElementsAre("query", "query", "close"));
  EXPECT_EQ(action_seen, CloseAction::kHide);
  EXPECT_TRUE(form.closed());
  EXPECT_FALSE(form.visible());
  EXPECT_EQ(backend_.window_log().back(), "hide MainF");
  EXPECT_TRUE(app_.terminated());
}

TEST_F(ApplicationTest, CloseActionNoneKeepsTheFormOpen) {
  auto& form = app_.CreateForm<TickForm>();
  // kNone from the close event keeps the form open even though no query refused.
  form.on_close = [](Control&, CloseAction& action) { action = CloseAction::kNone; };
  form.Close();
  EXPECT_FALSE(form.closed());
  EXPECT_FALSE(app_.terminated());
}

TEST_F(ApplicationTest, ASessionEndAsksTheCloseQueryAndEndsWithoutTheCloseEvent) {
  auto& form = app_.CreateForm<TickForm>();
  std::vector<std::string> events;
  bool allow = false;
  form.on_close_query = [&](Control&, bool& can_close) {
    events.push_back("query");
    can_close = allow;
  };
  form.on_close = [&](Control&, CloseAction&) { events.push_back("close"); };

  // Only the close query answers the session query; the close event never runs.
  EXPECT_FALSE(backend_.PerformQueryEndSession());
  allow = true;
  EXPECT_TRUE(backend_.PerformQueryEndSession());
  EXPECT_THAT(events, ElementsAre("query", "query"));
  EXPECT_FALSE(app_.terminated());

  // The first EndSession terminates without a close event; the second does nothing.
  backend_.PerformEndSession();
  backend_.PerformEndSession();
  EXPECT_THAT(events, ElementsAre("query", "query"));
  EXPECT_TRUE(form.closed());
  EXPECT_TRUE(app_.terminated());
  // A closed form lets the session go without asking.
  EXPECT_TRUE(backend_.PerformQueryEndSession());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(ApplicationTest, ASessionEndQueryThatThrowsIsShownAndAnswersNo) {
  auto& form = app_.CreateForm<TickForm>();
  // A throwing query is reported in a box and counts as no.
  form.on_close_query = [](Control&, bool&) { throw std::runtime_error("cannot check"); };
  EXPECT_FALSE(backend_.PerformQueryEndSession());
  EXPECT_THAT(Boxes(backend_), ElementsAre("TARVO Control|cannot check"));
}

TEST_F(ApplicationTest, NoTickAfterTheMainFormClosedEvenInsideTheSameAdvance) {
  auto& form = app_.CreateForm<TickForm>();
  auto& second = app_.CreateForm<TickForm>("OtherF");
  std::vector<std::string> ticks;
  form.on_tick = [&] {
    ticks.push_back("main");
    form.Close();
  };
  second.on_tick = [&] { ticks.push_back("other"); };
  // Closing the main form inside its own tick terminates the application. OtherF's timer, due at
  // the same 1000 ms, never fires, and nothing fires after ProcessMessages or Wait either.
  backend_.AdvanceTime(10000);
  // The other form's timer was due at the same moment, after the main one: it never fires.
  EXPECT_THAT(ticks, ElementsAre("main"));
  EXPECT_TRUE(app_.terminated());
  app_.ProcessMessages();
  app_.Wait(5000);
  EXPECT_THAT(ticks, ElementsAre("main"));
}

TEST_F(ApplicationTest, RunGoesFromTickToTickUntilTheMainFormCloses) {
  auto& form = app_.CreateForm<TickForm>();
  int ticks = 0;
  form.on_tick = [&] {
    if (++ticks == 4) form.Close();
  };
  // Run advances virtual time from one due tick to the next, so four one-second ticks end it at
  // 4000 ms.
  app_.Run();
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(backend_.now_ms(), 4000);
  EXPECT_TRUE(app_.terminated());
}

TEST_F(ApplicationTest, ADestroyedFormsTimerNeverTicks) {
  app_.CreateForm<TickForm>();
  auto& dialog = app_.CreateForm<TickForm>("DialogF");
  int dialog_ticks = 0;
  dialog.on_tick = [&] { ++dialog_ticks; };
  backend_.AdvanceTime(1000);
  EXPECT_EQ(dialog_ticks, 1);
  // DestroyForm stops the dialog's timer without ending the application, because the dialog is not
  // the main form.
  app_.DestroyForm(dialog);
  backend_.AdvanceTime(5000);
  EXPECT_EQ(dialog_ticks, 1);
  EXPECT_FALSE(app_.terminated());
}

TEST_F(ApplicationTest, ATickMayDestroyAFormWhoseTimerIsDueAtTheSameMoment) {
  auto& main = app_.CreateForm<TickForm>();
  auto* dialog = &app_.CreateForm<TickForm>("DialogF");
  int dialog_ticks = 0, main_ticks = 0;
  dialog->on_tick = [&] { ++dialog_ticks; };
  main.on_tick = [&] {
    ++main_ticks;
    if (dialog != nullptr) {
      app_.DestroyForm(*dialog);
      dialog = nullptr;
    }
  };
  // Both timers are due at 1000 ms, and the main one fires first and destroys the dialog. The
  // dialog's tick due at that same moment is skipped, which leaves 3 main ticks and none for the
  // dialog.
  backend_.AdvanceTime(3000);
  EXPECT_EQ(main_ticks, 3);
  EXPECT_EQ(dialog_ticks, 0);
}

// A modal dialog like the folder chooser.
class DialogForm : public Form {
 public:
  // Starts hidden, so ShowModal takes its SetVisible(true) path.
  explicit DialogForm(Application& app) : Form(app, "DialogF") { SetVisible(false); }
};

// The script's part of a modal show: a form the script leaves open is closed as by the close
// box, and the script sees the form shown.
TEST_F(ApplicationTest, AModalFormTheScriptLeavesOpenIsClosedAsByTheCloseBox) {
  app_.CreateForm<TickForm>();
  DialogForm dialog(app_);
  int shown = 0;
  backend_.on_modal_form = [&](Form& f) {
    EXPECT_EQ(&f, &dialog);
    EXPECT_TRUE(dialog.visible());
    ++shown;
  };
  // on_modal_form sets no result, and the form is closed after one pass. Close turns the missing
  // result into kCancel, and the main form is left alone.
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kCancel);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(dialog.closed());
  EXPECT_FALSE(dialog.visible());
  EXPECT_FALSE(app_.terminated());
}

TEST_F(ApplicationTest, OpenDialogAnswersComeFromTheScript) {
  app_.CreateForm<TickForm>();
  OpenDialog dialog(app_);
  dialog.filter = "ALL files (*.*)|*.*";
  dialog.allow_multi_select = true;
  // Answers are used in queue order: a path list confirms, nullopt cancels, and an empty queue
  // cancels too.
  backend_.QueueOpenDialogAnswer(std::vector<std::string>{"/a/one", "/b/two", "/c/three"});
  backend_.QueueOpenDialogAnswer(std::nullopt);

  ASSERT_TRUE(dialog.Execute());
  EXPECT_THAT(dialog.files(), ElementsAre("/a/one", "/b/two", "/c/three"));
  EXPECT_EQ(dialog.file_name, "/a/one");
  EXPECT_FALSE(dialog.Execute());  // cancelled
  EXPECT_THAT(dialog.files(), IsEmpty());
  EXPECT_FALSE(dialog.Execute());  // nothing queued: cancelled too

  // All three runs are recorded, including the cancelled ones.
  ASSERT_EQ(backend_.open_dialogs().size(), 3u);
  EXPECT_EQ(backend_.open_dialogs()[0].filter, "ALL files (*.*)|*.*");
  EXPECT_EQ(backend_.open_dialogs()[0].file_name, "");
  EXPECT_TRUE(backend_.open_dialogs()[0].multi_select);
  // The next run opens with the first file of the previous choice in its name field.
  EXPECT_EQ(backend_.open_dialogs()[1].file_name, "/a/one");
}

TEST(HeadlessRealTime, RunsTimersInRealTimeAndWritesBoxesAndStatusTexts) {
  // With the real clock the 20 ms timer really waits, captions go to stdout and errors go to
  // stderr.
  auto owned = std::make_unique<HeadlessBackend>(HeadlessBackend::Clock::kReal);
  Application app(std::move(owned));
  app.SetTitle("TARVO");
  class Bar : public Form {
   public:
    explicit Bar(Application& app) : Form(app, "MainF") {
      Timer1.SetInterval(20);
      Timer1.on_timer = [this](Timer&) {
        ++ticks;
        Info.SetCaption("tick " + std::to_string(ticks));
        if (ticks == 2) throw std::runtime_error("second tick failed");
        if (ticks == 3) Close();
      };
    }
    int ticks = 0;
    Label Info{this, "Info"};
    Timer Timer1{*this, "Timer1"};
  };
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  // CreateForm starts the timer, so start is read before this call.
  auto& bar = app.CreateForm<Bar>();  // the timer starts here
  app.Run();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bar.ticks, 3);
  EXPECT_GE(elapsed, std::chrono::milliseconds(55));  // three 20 ms intervals, minus rounding
  // Each caption change of Info is one line of stdout. Tick 2's exception is written with the
  // application's title, and tick 3 closes the main form, which ends Run.
  EXPECT_EQ(out, "Info: tick 1\nInfo: tick 2\nInfo: tick 3\n");
  EXPECT_EQ(err, "[TARVO] second tick failed\n");
  EXPECT_TRUE(app.terminated());
}

}  // namespace
}  // namespace tarvo::ui
