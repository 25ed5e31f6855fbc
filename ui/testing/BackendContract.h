// What every backend of the window framework promises, written once as a typed test suite and
// run against each backend by that backend's own test program, with a driver that plays the
// user through the window system's own means:
//
//   class HeadlessDriver : public BackendDriver { ... };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Headless, BackendContract, HeadlessDriver);
//
// The promises: ticks re-enter a tick handler that processes messages or shows a message box;
// message boxes show their kind, caption and text and keep the timers going; the guard shows an
// escaping error captioned with the title and the loop goes on; Wait delivers ticks for about
// the time asked; modal forms end by a button, a handler, the close box or code, a close query
// may refuse, and timers keep running meanwhile; the file-open dialog returns the chosen files
// in full; a user's click or choice raises its handler once, and the program's own changes
// raise only what the framework's rules raise; dropped files arrive whole, only on a form that
// accepts them.
//
// Include this header in one source file of a test program: it defines the suite.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "ui/Application.h"
#include "ui/Backend.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

namespace tarvo::ui::testing {

// A message box as the user saw it.
struct SeenMessageBox {
  MessageKind kind;
  std::string caption;
  std::string text;
  friend bool operator==(const SeenMessageBox&, const SeenMessageBox&) = default;
};

inline void PrintTo(const SeenMessageBox& box, std::ostream* out) {
  *out << "{kind " << static_cast<int>(box.kind) << ", \"" << box.caption << "\", \"" << box.text
       << "\"}";
}

// One backend as the contract drives it. A driver is made per test; the fixture's application
// goes before it.
class BackendDriver {
 public:
  virtual ~BackendDriver() = default;

  // Why this backend cannot run here (no display), or empty.
  virtual std::string Unavailable() const { return {}; }
  // The backend of the test's application; called once, before anything else but Unavailable.
  virtual std::unique_ptr<Backend> MakeBackend() = 0;

  // Milliseconds on the backend's clock (virtual time for the headless backend).
  virtual int64_t NowMs() = 0;
  // The work of one round of a busy handler between two ProcessMessages calls: real backends
  // sleep a few milliseconds; the headless clock moves on with each ProcessMessages instead.
  virtual void BusyWork() = 0;

  // Called inside a handler that runs while a message box shows (a tick during the box): notes
  // the box and answers it with OK; it closes once the running handler returns. nullopt when no
  // box shows. A box nobody answers stays open.
  virtual std::optional<SeenMessageBox> AnswerMessageBox() = 0;
  // From now on every message box is noted in answered() and answered with OK once it shows.
  virtual void AnswerMessageBoxesWhenTheyShow() = 0;
  virtual const std::vector<SeenMessageBox>& answered() const = 0;

  // Once `form` shows modally, runs `act` inside its loop, as the user (once).
  virtual void WhenModal(Form& form, std::function<void()> act) = 0;
  // The user's click on a button, check box or radio button.
  virtual void Click(Control& control) = 0;
  // The user picks row `row` of a list box.
  virtual void SelectRow(ListBox& list, int row) = 0;
  // The user clicks the tab of page `index`.
  virtual void SelectPage(PageControl& pages, int index) = 0;
  // The user clicks the right arrow of a scroll bar.
  virtual void StepRight(ScrollBar& bar) = 0;
  // The user types `text` into an empty edit.
  virtual void Type(Edit& edit, const std::string& text) = 0;
  // The user's click on the close box of `form`.
  virtual void CloseBox(Form& form) = 0;
  // Files dragged from the desktop and dropped on `form`; returns once the drop is delivered.
  virtual void DropFiles(Form& form, const std::vector<std::string>& paths) = 0;
  // Answers the next file-open dialog as the user: picks these files, all in the folder the
  // dialog opens in, or cancels (nullopt).
  virtual void AnswerOpenDialog(std::optional<std::vector<std::string>> files) = 0;
};

// How long a test waits for something that should happen at once.
inline constexpr int64_t kPatienceMs = 5000;
// The interval of the contract's timers.
inline constexpr int kTickMs = 30;
// Clocks of real systems tick in steps (about 16 ms on Windows).
inline constexpr int64_t kClockStepMs = 16;

// The name part of a path of either system.
inline std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Windows may answer with another spelling of the same path.
inline std::vector<std::string> SortedLower(std::vector<std::string> paths) {
  for (std::string& path : paths) {
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Like the runner's bar: a timer whose handler the test supplies; and a button.
class ContractTickForm : public Form {
 public:
  explicit ContractTickForm(Application& app) : Form(app, "MainF") {
    SetBounds(40, 40, 200, 80);
    Timer1.SetInterval(kTickMs);
    Timer1.on_timer = [this](Timer&) {
      if (on_tick) on_tick();
    };
    Push.SetBounds(10, 10, 80, 25);
    Push.SetCaption("Push");
  }
  std::function<void()> on_tick;
  Button Push{this, "Push"};
  Timer Timer1{*this, "Timer1"};
};

// A modal dialog like the folder chooser: OK by its modal result, another button that closes.
class ContractDialogForm : public Form {
 public:
  explicit ContractDialogForm(Application& app) : Form(app, "DialogF") {
    SetVisible(false);
    SetCaption("Back Up Folder");
    SetBorderStyle(BorderStyle::kDialog);
    SetBounds(60, 60, 354, 200);
    OkB.SetBounds(146, 160, 75, 25);
    OkB.SetCaption("Ok");
    OkB.SetModalResult(ModalResult::kOk);
    CloseB.SetBounds(230, 160, 75, 25);
    CloseB.SetCaption("Close");
    CloseB.on_click = [this](Control&) { Close(); };
  }
  Button OkB{this, "OkB"};
  Button CloseB{this, "CloseB"};
  Timer Blink{*this, "Blink"};
};

// A window with one control of each kind a user clicks or picks in.
class ContractControlsForm : public Form {
 public:
  explicit ContractControlsForm(Application& app) : Form(app, "ControlsF") {
    SetBounds(40, 40, 492, 300);
    Check.SetBounds(10, 10, 200, 17);
    Check.SetCaption("LZH");
    Group.SetBounds(220, 10, 145, 85);
    Radio1.SetBounds(12, 32, 113, 17);
    Radio1.SetCaption("Center");
    Radio2.SetBounds(12, 56, 113, 17);
    Radio2.SetCaption("Left top");
    Radio1.SetChecked(true);
    List.SetBounds(10, 100, 200, 100);
    for (const char* item : {"/a", "/b", "/c"}) List.AddItem(item);
    Pages.SetBounds(220, 100, 250, 120);
    Sheet0.SetCaption("Backup");
    Sheet1.SetCaption("Option 1");
    Bar.SetBounds(10, 210, 70, 20);
    Bar.SetMin(1);
    Bar.SetMax(3);
    Name.SetBounds(10, 240, 120, 23);
  }
  CheckBox Check{this, "Check"};
  GroupBox Group{this, "Group"};
  RadioButton Radio1{&Group, "Radio1"};
  RadioButton Radio2{&Group, "Radio2"};
  ListBox List{this, "List"};
  PageControl Pages{this, "Pages"};
  TabSheet Sheet0{&Pages, "Sheet0"};
  TabSheet Sheet1{&Pages, "Sheet1"};
  ScrollBar Bar{this, "Bar"};
  Edit Name{this, "Name"};
};

template <typename Driver>
class BackendContract : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = driver_.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    app_ = std::make_unique<Application>(driver_.MakeBackend());
    app_->SetTitle("TARVO Control");
  }
  void TearDown() override { app_.reset(); }

  Application& app() { return *app_; }
  // A main form whose timer is off, for tests of something else.
  void QuietMainForm() { app().template CreateForm<ContractTickForm>().Timer1.SetEnabled(false); }

  Driver driver_;
  std::unique_ptr<Application> app_;
};

TYPED_TEST_SUITE_P(BackendContract);

// What the runner's tick does while it copies: it processes messages, and the ticks that fall
// due meanwhile run the handler again inside the running one.
TYPED_TEST_P(BackendContract, TicksReenterWhileATickHandlerProcessesMessages) {
  auto& form = this->app().template CreateForm<ContractTickForm>();
  int depth = 0, max_depth = 0, inner_ticks = 0;
  form.on_tick = [&] {
    max_depth = std::max(max_depth, ++depth);
    if (depth > 1) ++inner_ticks;
    if (depth == 1) {
      // Bounded by rounds too: a clock that never moved would otherwise keep the test here.
      const int64_t start = this->driver_.NowMs();
      for (int round = 0;
           inner_ticks < 3 && round < kPatienceMs && this->driver_.NowMs() - start < kPatienceMs;
           ++round) {
        this->app().ProcessMessages();
        this->driver_.BusyWork();
      }
      form.Close();
    }
    --depth;
  };
  this->app().Run();
  EXPECT_EQ(inner_ticks, 3);
  EXPECT_EQ(max_depth, 2);
  EXPECT_EQ(depth, 0);
  EXPECT_TRUE(this->app().terminated());
}

// A modal message box keeps the timers going: ticks during it run the handler inside the one
// that showed the box. The box shows its kind, the caption (the title when none is given) and
// the text.
TYPED_TEST_P(BackendContract, MessageBoxesShowKindCaptionAndTextWhileTicksGoOn) {
  struct Case {
    MessageKind kind;
    std::string caption;
    std::string expected_caption;
  };
  const Case cases[] = {{MessageKind::kError, "TARVO", "TARVO"},
                        {MessageKind::kWarning, "Warning", "Warning"},
                        {MessageKind::kPlain, "", "TARVO Control"}};
  const std::string text = "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞが存在しません C:\\WINDOWS";
  auto& form = this->app().template CreateForm<ContractTickForm>();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    bool shown = false, box_open = false;
    int ticks_during_box = 0;
    std::optional<SeenMessageBox> seen;
    form.on_tick = [&] {
      if (box_open) {
        if (++ticks_during_box == 3) seen = this->driver_.AnswerMessageBox();
        return;
      }
      if (shown) return;
      shown = box_open = true;
      this->app().MessageBox(c.kind, text, c.caption);
      box_open = false;
    };
    const int64_t start = this->driver_.NowMs();
    while ((!shown || box_open) && this->driver_.NowMs() - start < kPatienceMs) {
      this->app().Wait(10);
    }
    EXPECT_FALSE(box_open);
    EXPECT_GE(ticks_during_box, 3);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, (SeenMessageBox{c.kind, c.expected_caption, text}));
  }
}

// The guard: an error escaping a tick handler or a user's action (of any type) shows in an error
// box captioned with the title, and the program goes on.
TYPED_TEST_P(BackendContract, AnEscapingErrorIsShownWithTheTitleAndTheLoopGoesOn) {
  this->app().SetTitle("TARVO");
  this->driver_.AnswerMessageBoxesWhenTheyShow();
  auto& form = this->app().template CreateForm<ContractTickForm>();
  form.Push.on_click = [](Control&) { throw 42; };
  int ticks = 0;
  bool clicked = false;
  form.on_tick = [&] {
    const size_t answered = this->driver_.answered().size();
    if (++ticks == 1) throw std::runtime_error("Cannot write tarvo.ini");
    if (answered == 1 && !clicked) {
      clicked = true;
      this->driver_.Click(form.Push);
    } else if (answered >= 2 || this->driver_.NowMs() > kPatienceMs) {
      form.Close();
    }
  };
  this->app().Run();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(this->driver_.answered(),
            (std::vector<SeenMessageBox>{{MessageKind::kError, "TARVO", "Cannot write tarvo.ini"},
                                         {MessageKind::kError, "TARVO", "Unknown error"}}));
}

TYPED_TEST_P(BackendContract, WaitDeliversTicksForAboutTheTimeAsked) {
  auto& form = this->app().template CreateForm<ContractTickForm>();
  int ticks = 0;
  form.on_tick = [&] { ++ticks; };
  const int64_t start = this->driver_.NowMs();
  this->app().Wait(300);
  const int64_t elapsed = this->driver_.NowMs() - start;
  EXPECT_GE(elapsed, 300 - kClockStepMs);
  EXPECT_LT(elapsed, 3000);
  EXPECT_GE(ticks, 3);
  // A disabled timer stays quiet.
  form.Timer1.SetEnabled(false);
  const int before = ticks;
  this->app().Wait(100);
  EXPECT_EQ(ticks, before);
}

TYPED_TEST_P(BackendContract, ModalFormsEndByAButtonAHandlerTheCloseBoxOrCode) {
  this->QuietMainForm();
  auto& dialog = this->app().template CreateForm<ContractDialogForm>();
  struct Case {
    const char* name;
    std::function<void()> user;
    ModalResult expected;
  };
  BackendDriver& driver = this->driver_;
  const Case cases[] = {
      {"a button with a modal result", [&] { driver.Click(dialog.OkB); }, ModalResult::kOk},
      {"a handler that closes", [&] { driver.Click(dialog.CloseB); }, ModalResult::kCancel},
      {"the close box", [&] { driver.CloseBox(dialog); }, ModalResult::kCancel},
      {"a result set by code", [&] { dialog.SetModalResult(ModalResult::kOk); }, ModalResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool shown = false;
    driver.WhenModal(dialog, [&] {
      shown = dialog.visible() && dialog.in_modal();
      c.user();
    });
    EXPECT_EQ(dialog.ShowModal(), c.expected);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialog.visible());
    EXPECT_TRUE(dialog.closed());
  }
  EXPECT_FALSE(this->app().terminated());
}

TYPED_TEST_P(BackendContract, ACloseQueryCanRefuseAButtonsModalResult) {
  this->QuietMainForm();
  auto& dialog = this->app().template CreateForm<ContractDialogForm>();
  int queries = 0;
  dialog.on_close_query = [&](Control&, bool& can_close) { can_close = ++queries > 1; };
  BackendDriver& driver = this->driver_;
  driver.WhenModal(dialog, [&] {
    driver.Click(dialog.OkB);
    driver.WhenModal(dialog, [&] { driver.Click(dialog.OkB); });
  });
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kOk);
  EXPECT_EQ(queries, 2);
}

// The main form's timer and the dialog's own both tick while the dialog is up.
TYPED_TEST_P(BackendContract, TimersKeepRunningDuringAModalForm) {
  auto& main = this->app().template CreateForm<ContractTickForm>();
  int main_ticks = 0, blinks = 0;
  main.on_tick = [&] { ++main_ticks; };
  auto& dialog = this->app().template CreateForm<ContractDialogForm>();
  dialog.Blink.SetInterval(kTickMs + 10);
  dialog.Blink.on_timer = [&](Timer&) { ++blinks; };
  this->driver_.WhenModal(dialog, [&] {
    const int64_t start = this->driver_.NowMs();
    while ((main_ticks < 2 || blinks < 2) && this->driver_.NowMs() - start < kPatienceMs) {
      this->app().Wait(10);
    }
    this->driver_.Click(dialog.OkB);
  });
  const int main_ticks_before = main_ticks;
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kOk);
  EXPECT_GE(main_ticks - main_ticks_before, 2);
  EXPECT_GE(blinks, 2);
}

TYPED_TEST_P(BackendContract, OpenDialogReturnsTheChosenFilesInFullOrNothingWhenCancelled) {
  tarvo::testing::TempDir dir;
  const std::string a = dir.WriteFile("a.txt", "a");
  const std::string b = dir.WriteFile("b.txt", "b");
  this->QuietMainForm();
  OpenDialog dialog(this->app());
  dialog.filter = "ALL files (*.*)|*.*";
  dialog.allow_multi_select = true;
  dialog.file_name = a;  // opens in the folder of the previous choice

  this->driver_.AnswerOpenDialog(std::vector<std::string>{a, b});
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(SortedLower(dialog.files()), SortedLower({a, b}));
  EXPECT_EQ(dialog.file_name, dialog.files().front());

  this->driver_.AnswerOpenDialog(std::nullopt);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(dialog.files().empty());
}

// A user's click or choice raises its handler once, through the framework's rules (a click on
// the checked radio button changes nothing); the program's own changes raise only what those
// rules raise, once: the native control adds nothing of its own.
TYPED_TEST_P(BackendContract, UsersActionsAndProgramChangesRaiseTheirHandlersOnce) {
  auto& f = this->app().template CreateForm<ContractControlsForm>();
  std::vector<std::string> events;
  f.Check.on_click = [&](Control&) {
    events.push_back(f.Check.checked() ? "check on" : "check off");
  };
  f.Radio1.on_click = [&](Control&) { events.push_back("radio1"); };
  f.Radio2.on_click = [&](Control&) { events.push_back("radio2"); };
  f.List.on_click = [&](Control&) {
    events.push_back("list " + std::to_string(f.List.item_index()));
  };
  f.Pages.on_change = [&](Control&) { events.push_back("page " + f.Pages.active_page()->name()); };
  f.Bar.on_change = [&](Control&) { events.push_back("bar " + std::to_string(f.Bar.position())); };

  BackendDriver& driver = this->driver_;
  driver.Click(f.Check);
  driver.Click(f.Check);
  driver.Click(f.Radio2);
  driver.Click(f.Radio2);
  driver.SelectRow(f.List, 2);
  driver.SelectPage(f.Pages, 1);
  driver.StepRight(f.Bar);
  driver.Type(f.Name, "ARC 1");
  EXPECT_EQ(events, (std::vector<std::string>{"check on", "check off", "radio2", "list 2",
                                              "page Sheet1", "bar 2"}));
  EXPECT_FALSE(f.Check.checked());
  EXPECT_TRUE(f.Radio2.checked());
  EXPECT_FALSE(f.Radio1.checked());
  EXPECT_EQ(f.List.item_index(), 2);
  EXPECT_EQ(f.Pages.active_page(), &f.Sheet1);
  EXPECT_EQ(f.Bar.position(), 2);
  EXPECT_EQ(f.Name.text(), "ARC 1");

  events.clear();
  f.Check.SetChecked(true);
  f.Radio1.SetChecked(true);
  f.Bar.SetPos(3);
  f.List.SetItemIndex(0);
  f.Pages.SetActivePage(&f.Sheet0);
  f.Name.SetText("ARC 2");
  this->app().ProcessMessages();
  EXPECT_EQ(events, (std::vector<std::string>{"check on", "radio1", "bar 3"}));
  EXPECT_EQ(f.Name.text(), "ARC 2");
}

TYPED_TEST_P(BackendContract, DroppedFilesArriveWholeOnlyOnAFormThatAcceptsThem) {
  tarvo::testing::TempDir dir;
  auto& form = this->app().template CreateForm<ContractTickForm>();
  form.Timer1.SetEnabled(false);
  std::vector<std::vector<std::string>> drops;
  form.on_drop_files = [&](const std::vector<std::string>& paths) { drops.push_back(paths); };
  const std::vector<std::string> paths = {dir.Join("a b.txt"), dir.Join("日記.txt"),
                                          dir.Join(std::string(300, 'x') + ".txt")};
  this->driver_.DropFiles(form, paths);
  EXPECT_TRUE(drops.empty()) << "a form that does not accept files takes none";
  form.SetAcceptFiles(true);
  this->driver_.DropFiles(form, paths);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], paths);
}

REGISTER_TYPED_TEST_SUITE_P(BackendContract, TicksReenterWhileATickHandlerProcessesMessages,
                            MessageBoxesShowKindCaptionAndTextWhileTicksGoOn,
                            AnEscapingErrorIsShownWithTheTitleAndTheLoopGoesOn,
                            WaitDeliversTicksForAboutTheTimeAsked,
                            ModalFormsEndByAButtonAHandlerTheCloseBoxOrCode,
                            ACloseQueryCanRefuseAButtonsModalResult,
                            TimersKeepRunningDuringAModalForm,
                            OpenDialogReturnsTheChosenFilesInFullOrNothingWhenCancelled,
                            UsersActionsAndProgramChangesRaiseTheirHandlersOnce,
                            DroppedFilesArriveWholeOnlyOnAFormThatAcceptsThem);

}  // namespace tarvo::ui::testing
