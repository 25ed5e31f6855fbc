// The application object on the headless backend: timers in virtual time and their re-entrant
// ticks, the guard, closing and termination, modal forms and message boxes, scripted dialogs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/headless/UiTestSupport.h"

namespace tarvo::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Like the runner's bar: a one-second timer whose handler the test supplies.
class TickForm : public Form {
 public:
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
  EXPECT_EQ(backend_.now_ms(), 2200);

  // Disabling stops the ticks; enabling restarts the interval from now.
  ticks.clear();
  fast.SetEnabled(false);
  form.Timer1.SetEnabled(false);
  backend_.AdvanceTime(5000);
  EXPECT_THAT(ticks, IsEmpty());
  form.Timer1.SetEnabled(true);
  backend_.AdvanceTime(1000);
  EXPECT_THAT(ticks, ElementsAre("A@8200"));
}

TEST_F(ApplicationTest, ProcessMessagesInsideATickDeliversFurtherTicksReentrantly) {
  auto& form = app_.CreateForm<TickForm>();
  backend_.SetTimePerProcessMessages(100);
  std::vector<std::string> ticks;
  int depth = 0;
  form.on_tick = [&] {
    ++depth;
    ticks.push_back(std::to_string(backend_.now_ms()) + " depth " + std::to_string(depth));
    if (depth == 1 && ticks.size() == 1) {
      // A busy handler that keeps the window alive for 2.5 seconds.
      for (int i = 0; i < 25; ++i) app_.ProcessMessages();
    }
    --depth;
  };
  backend_.AdvanceTime(1000);
  EXPECT_THAT(ticks, ElementsAre("1000 depth 1", "2000 depth 2", "3000 depth 2"));
  EXPECT_EQ(backend_.now_ms(), 3500);
  backend_.AdvanceTime(500);
  EXPECT_THAT(ticks.back(), "4000 depth 1");
}

TEST_F(ApplicationTest, WaitAdvancesTheClockAndDeliversTicksOnTheWay) {
  auto& form = app_.CreateForm<TickForm>();
  int ticks = 0;
  form.on_tick = [&] { ++ticks; };
  app_.Wait(3000);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(backend_.now_ms(), 3000);
}

TEST_F(ApplicationTest, TimersKeepRunningWhileAModalMessageBoxShows) {
  auto& form = app_.CreateForm<TickForm>();
  std::vector<std::string> events;
  backend_.on_message_box = [&](const HeadlessBackend::MessageBoxRecord& box) {
    events.push_back("box open: " + box.text);
    backend_.AdvanceTime(2000);
    events.push_back("box OK");
  };
  int tick = 0;
  form.on_tick = [&] {
    ++tick;
    events.push_back("tick " + std::to_string(tick));
    if (tick == 1) app_.MessageBox(MessageKind::kWarning, "archiver failed");
  };
  backend_.AdvanceTime(1000);
  EXPECT_THAT(events,
              ElementsAre("tick 1", "box open: archiver failed", "tick 2", "tick 3", "box OK"));
  ASSERT_EQ(backend_.message_boxes().size(), 1u);
  EXPECT_EQ(backend_.message_boxes()[0].kind, MessageKind::kWarning);
  EXPECT_EQ(backend_.message_boxes()[0].caption, "TARVO Control");
}

TEST_F(ApplicationTest, MessageBoxCaptionDefaultsToTheTitle) {
  app_.MessageBox(MessageKind::kPlain, "C:\\WINDOWS\\WIN.INI");
  app_.MessageBox(MessageKind::kError, "text", "Other");
  EXPECT_THAT(Boxes(backend_), ElementsAre("TARVO Control|C:\\WINDOWS\\WIN.INI", "Other|text"));
}

TEST_F(ApplicationTest, GuardShowsTheErrorWithTheTitleAndTheLoopGoesOn) {
  app_.SetTitle("TARVO");
  auto& form = app_.CreateForm<TickForm>();
  int ticks = 0;
  form.on_tick = [&] {
    ++ticks;
    if (ticks == 1) throw std::runtime_error("Cannot create file D:\\BACKUP\\WIN.INI");
  };
  backend_.AdvanceTime(3000);
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(backend_.message_boxes().size(), 1u);
  EXPECT_EQ(backend_.message_boxes()[0].kind, MessageKind::kError);
  EXPECT_EQ(backend_.message_boxes()[0].caption, "TARVO");
  EXPECT_EQ(backend_.message_boxes()[0].text, "Cannot create file D:\\BACKUP\\WIN.INI");

  // User actions are guarded the same way; an exception that is no std::exception too.
  backend_.Act([] { throw 42; });
  EXPECT_EQ(backend_.message_boxes().size(), 2u);
  EXPECT_EQ(backend_.message_boxes()[1].caption, "TARVO");
}

class FailingCreateForm : public Form {
 public:
  explicit FailingCreateForm(Application& app) : Form(app, "MainF") {
    on_create = [this](Control&) {
      Info.SetCaption("half way");
      throw std::out_of_range("Range check error");
    };
  }
  Label Info{this, "Info"};
};

TEST_F(ApplicationTest, AnErrorInTheCreationEventIsShownAndTheFormStillComesUp) {
  auto& form = app_.CreateForm<FailingCreateForm>();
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
  form.Close();
  EXPECT_THAT(events, ElementsAre("query"));
  EXPECT_FALSE(form.closed());
  EXPECT_TRUE(form.visible());
  EXPECT_FALSE(app_.terminated());

  allow = true;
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

  EXPECT_FALSE(backend_.PerformQueryEndSession());
  allow = true;
  EXPECT_TRUE(backend_.PerformQueryEndSession());
  EXPECT_THAT(events, ElementsAre("query", "query"));
  EXPECT_FALSE(app_.terminated());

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
  backend_.AdvanceTime(3000);
  EXPECT_EQ(main_ticks, 3);
  EXPECT_EQ(dialog_ticks, 0);
}

// A modal dialog like the folder chooser and the About box.
class DialogForm : public Form {
 public:
  explicit DialogForm(Application& app) : Form(app, "DialogF") {
    SetVisible(false);
    OkB.SetModalResult(ModalResult::kOk);
    OkB.on_click = [this](Control&) { clicks.push_back("Ok"); };
    CloseB.on_click = [this](Control&) { Close(); };
  }
  std::vector<std::string> clicks;
  Button OkB{this, "OkB"};
  Button CloseB{this, "CloseB"};
  Timer Blink{*this, "Blink"};
};

TEST_F(ApplicationTest, ModalResultsFromButtonsAndCloses) {
  app_.CreateForm<TickForm>();
  struct Case {
    const char* name;
    std::function<void(DialogForm&)> user;
    ModalResult expected;
  };
  const std::vector<Case> cases = {
      {"button with a modal result", [](DialogForm& d) { d.OkB.PerformClick(); }, ModalResult::kOk},
      {"a handler that closes", [](DialogForm& d) { d.CloseB.PerformClick(); },
       ModalResult::kCancel},
      {"the user walks away (close box)", [](DialogForm&) {}, ModalResult::kCancel},
      {"result set by code", [](DialogForm& d) { d.SetModalResult(ModalResult::kOk); },
       ModalResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogForm dialog(app_);
    backend_.on_modal_form = [&](Form& f) {
      EXPECT_EQ(&f, &dialog);
      EXPECT_TRUE(dialog.visible());
      c.user(dialog);
    };
    EXPECT_EQ(dialog.ShowModal(), c.expected);
    EXPECT_FALSE(dialog.visible());
    EXPECT_TRUE(dialog.closed());
  }
  EXPECT_FALSE(app_.terminated());
}

TEST_F(ApplicationTest, ACloseQueryCanRefuseAButtonsModalResult) {
  app_.CreateForm<TickForm>();
  DialogForm dialog(app_);
  int queries = 0;
  dialog.on_close_query = [&](Control&, bool& can_close) { can_close = ++queries >= 2; };
  int rounds = 0;
  backend_.on_modal_form = [&](Form&) {
    ++rounds;
    dialog.OkB.PerformClick();
  };
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kOk);
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(queries, 2);
}

TEST_F(ApplicationTest, TimersKeepRunningDuringAModalFormAndItsOwnTimerTicks) {
  auto& main = app_.CreateForm<TickForm>();
  std::vector<std::string> events;
  main.on_tick = [&] { events.push_back("main tick " + std::to_string(backend_.now_ms())); };
  DialogForm dialog(app_);
  dialog.Blink.SetInterval(700);
  dialog.Blink.on_timer = [&](Timer&) {
    events.push_back("blink " + std::to_string(backend_.now_ms()));
  };
  backend_.on_modal_form = [&](Form&) {
    backend_.AdvanceTime(1500);
    dialog.OkB.PerformClick();
  };
  backend_.Act([&] {
    events.push_back("modal begins");
    events.push_back(dialog.ShowModal() == ModalResult::kOk ? "modal OK" : "modal other");
  });
  EXPECT_THAT(events,
              ElementsAre("modal begins", "blink 700", "main tick 1000", "blink 1400", "modal OK"));
}

TEST_F(ApplicationTest, OpenDialogAnswersComeFromTheScript) {
  app_.CreateForm<TickForm>();
  OpenDialog dialog(app_);
  dialog.filter = "ALL files (*.*)|*.*";
  dialog.allow_multi_select = true;
  backend_.QueueOpenDialogAnswer(std::vector<std::string>{"/a/one", "/b/two", "/c/three"});
  backend_.QueueOpenDialogAnswer(std::nullopt);

  ASSERT_TRUE(dialog.Execute());
  EXPECT_THAT(dialog.files(), ElementsAre("/a/one", "/b/two", "/c/three"));
  EXPECT_EQ(dialog.file_name, "/a/one");
  EXPECT_FALSE(dialog.Execute());  // cancelled
  EXPECT_THAT(dialog.files(), IsEmpty());
  EXPECT_FALSE(dialog.Execute());  // nothing queued: cancelled too

  ASSERT_EQ(backend_.open_dialogs().size(), 3u);
  EXPECT_EQ(backend_.open_dialogs()[0].filter, "ALL files (*.*)|*.*");
  EXPECT_EQ(backend_.open_dialogs()[0].file_name, "");
  EXPECT_TRUE(backend_.open_dialogs()[0].multi_select);
  // The next run opens with the first file of the previous choice in its name field.
  EXPECT_EQ(backend_.open_dialogs()[1].file_name, "/a/one");
}

TEST(HeadlessRealTime, RunsTimersInRealTimeAndWritesBoxesAndStatusTexts) {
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
  auto& bar = app.CreateForm<Bar>();  // the timer starts here
  app.Run();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bar.ticks, 3);
  EXPECT_GE(elapsed, std::chrono::milliseconds(55));  // three 20 ms intervals, minus rounding
  EXPECT_EQ(out, "Info: tick 1\nInfo: tick 2\nInfo: tick 3\n");
  EXPECT_EQ(err, "[TARVO] second tick failed\n");
  EXPECT_TRUE(app.terminated());
}

}  // namespace
}  // namespace tarvo::ui
