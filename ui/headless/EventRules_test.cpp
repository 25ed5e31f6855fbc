// The event rules every backend keeps: which state changes raise which handler, from code and
// from a user, and how handlers nest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/testing/HeadlessTest.h"

namespace tarvo::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A form with one control of each kind that has rules, every handler writing to `events`.
class RulesForm : public Form {
 public:
  // The handlers are wired before the initial SetChecked calls, so those calls log "RB1" and "RBG"
  // like any check from code; clearing `events` afterwards gives every case an empty log and the
  // state "0 1 0 0 1 1 0".
  explicit RulesForm(Application& app) : Form(app, "RulesF") {
    // Makes a handler that logs a fixed label; `what` is captured by value so each handler keeps
    // its own label after `log` returns.
    auto log = [this](const std::string& what) {
      return [this, what](Control&) { events.push_back(what); };
    };
    CB.on_click = log("CB");
    RB1.on_click = log("RB1");
    RB2.on_click = log("RB2");
    RB3.on_click = log("RB3");
    RBG.on_click = log("RBG");
    // SetMin runs before SetMax because a max below the current min throws; the cases show the
    // position starting at 1.
    SB.SetMin(1);
    SB.SetMax(7);
    SB.on_change = [this](Control&) { events.push_back("SB=" + std::to_string(SB.position())); };
    UD.SetRange(0, 60);
    // The handler runs on every arrow click, even one that cannot move the position, and reads the
    // position after the step, so a down click at 0 logs "UD-=0".
    UD.on_click = [this](Control&, UpDownButton b) {
      events.push_back(std::string("UD") + (b == UpDownButton::kUp ? "+" : "-") + "=" +
                       std::to_string(UD.position()));
    };
    // RBG sits in Group, a different parent, so checking it leaves RB1 checked.
    RB1.SetChecked(true);
    RBG.SetChecked(true);
    events.clear();
  }

  std::vector<std::string> events;
  CheckBox CB{this, "CB"};
  RadioButton RB1{this, "RB1"};
  RadioButton RB2{this, "RB2"};
  RadioButton RB3{this, "RB3"};
  GroupBox Group{this, "Group"};
  RadioButton RBG{&Group, "RBG"};  // a group of its own
  ScrollBar SB{this, "SB"};
  UpDown UD{this, "UD"};
};

// One scenario: `act` runs on a freshly created form, then the log must equal `events` and State()
// must equal `state`.
struct RuleCase {
  const char* name;
  std::function<void(RulesForm&)> act;
  std::vector<std::string> events;
  // The state afterwards, as "CB RB1 RB2 RB3 RBG SB UD" with 0/1 for the boxes.
  std::string state;
};

// Builds the string in the field order of RuleCase::state; a fresh form gives "0 1 0 0 1 1 0".
std::string State(RulesForm& f) {
  auto b = [](bool on) { return on ? "1" : "0"; };
  return std::string(b(f.CB.checked())) + " " + b(f.RB1.checked()) + " " + b(f.RB2.checked()) +
         " " + b(f.RB3.checked()) + " " + b(f.RBG.checked()) + " " +
         std::to_string(f.SB.position()) + " " + std::to_string(f.UD.position());
}

class EventRulesTest : public HeadlessTest {};

TEST_F(EventRulesTest, StateChangesRaiseExactlyWhenTheStateChanges) {
  const std::vector<RuleCase> cases = {
      {"check box ticked from code",
       [](RulesForm& f) { f.CB.SetChecked(true); },
       {"CB"},
       "1 1 0 0 1 1 0"},
      {"check box set to its own state",
       [](RulesForm& f) { f.CB.SetChecked(false); },
       {},
       "0 1 0 0 1 1 0"},
      {"check box ticked then unticked from code",
       [](RulesForm& f) {
         // Each real change raises the handler, whether it comes from code or from the user, so
         // two changes give two events.
         f.CB.SetChecked(true);
         f.CB.SetChecked(false);
       },
       {"CB", "CB"},
       "0 1 0 0 1 1 0"},
      {"user clicks toggle the check box",
       [](RulesForm& f) {
         f.CB.PerformClick();
         f.CB.PerformClick();
       },
       {"CB", "CB"},
       "0 1 0 0 1 1 0"},
      {"a disabled check box ignores the user but not the code",
       [](RulesForm& f) {
         // The disabled box drops the click, but SetChecked still changes it and raises, so one
         // "CB" is logged.
         f.CB.SetEnabled(false);
         f.CB.PerformClick();
         f.CB.SetChecked(true);
       },
       {"CB"},
       "1 1 0 0 1 1 0"},
      {"a hidden check box ignores the user",
       [](RulesForm& f) {
         f.CB.Hide();
         f.CB.PerformClick();
       },
       {},
       "0 1 0 0 1 1 0"},
      {"radio checked from code: siblings go off silently, other parent untouched",
       [](RulesForm& f) { f.RB2.SetChecked(true); },
       {"RB2"},
       "0 0 1 0 1 1 0"},
      {"user click on a radio button",
       [](RulesForm& f) { f.RB3.PerformClick(); },
       {"RB3"},
       "0 0 0 1 1 1 0"},
      {"user click on the checked radio button",
       [](RulesForm& f) { f.RB1.PerformClick(); },
       {},
       "0 1 0 0 1 1 0"},
      {"radio unchecked from code raises nothing",
       [](RulesForm& f) { f.RB1.SetChecked(false); },
       {},
       "0 0 0 0 1 1 0"},
      {"radio in a disabled group box ignores the user",
       [](RulesForm& f) {
         // RBG is first unchecked from code, which is silent, so the click would be a real change
         // were the group box enabled; disabling the parent blocks clicks on its children.
         f.RBG.SetChecked(false);
         f.Group.SetEnabled(false);
         f.RBG.PerformClick();
       },
       {},
       "0 1 0 0 0 1 0"},
      {"scroll bar moved from code",
       [](RulesForm& f) { f.SB.SetPos(5); },
       {"SB=5"},
       "0 1 0 0 1 5 0"},
      {"scroll bar set to its own position",
       [](RulesForm& f) { f.SB.SetPos(1); },
       {},
       "0 1 0 0 1 1 0"},
      {"scroll bar set above max is clamped",
       [](RulesForm& f) {
         // 99 is clamped to 7, a change that raises "SB=7"; 8 also clamps to 7, the current
         // position, so it stays silent.
         f.SB.SetPos(99);
         f.SB.SetPos(8);
       },
       {"SB=7"},
       "0 1 0 0 1 7 0"},
      {"scroll bar user steps stop at the ends",
       [](RulesForm& f) {
         // A step below min 1 leaves the position at 1 and raises nothing; the step up to 2
         // raises.
         f.SB.PerformStep(-1);
         f.SB.PerformStep(+1);
       },
       {"SB=2"},
       "0 1 0 0 1 2 0"},
      {"lowering max below the position moves it down and raises",
       [](RulesForm& f) {
         // Both moves raise: 6 from SetPos, then 4 when the new max pulls the position down.
         f.SB.SetPos(6);
         f.SB.SetMax(4);
       },
       {"SB=6", "SB=4"},
       "0 1 0 0 1 4 0"},
      {"raising max or lowering min keeps the position silently",
       [](RulesForm& f) {
         // Both new bounds still contain position 1, so nothing moves and nothing is raised.
         f.SB.SetMax(99);
         f.SB.SetMin(0);
       },
       {},
       "0 1 0 0 1 1 0"},
      {"raising min above the position moves it up and raises",
       [](RulesForm& f) { f.SB.SetMin(3); },
       {"SB=3"},
       "0 1 0 0 1 3 0"},
      {"up-down set from code raises nothing and is clamped",
       [](RulesForm& f) {
         // Unlike the scroll bar, the up-down raises nothing for code changes; 70 is clamped to
         // the max, 60.
         f.UD.SetPos(10);
         f.UD.SetPos(70);
       },
       {},
       "0 1 0 0 1 1 60"},
      {"up-down arrows step by one and do not wrap",
       [](RulesForm& f) {
         f.UD.PerformClick(UpDownButton::kDown);
         f.UD.PerformClick(UpDownButton::kUp);
         f.UD.SetPos(60);
         f.UD.PerformClick(UpDownButton::kUp);
       },
       {"UD-=0", "UD+=1", "UD+=60"},
       "0 1 0 0 1 1 60"},
      {"lowering the up-down's range pulls the position in silently",
       [](RulesForm& f) {
         // Narrowing the range to 0..20 pulls 50 down to 20 without raising the click handler.
         f.UD.SetPos(50);
         f.UD.SetRange(0, 20);
       },
       {},
       "0 1 0 0 1 1 20"},
  };
  // Each case gets its own form, destroyed afterwards, so no case sees another's state;
  // SCOPED_TRACE tags failures with the case name.
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto& form = app_.CreateForm<RulesForm>();
    c.act(form);
    EXPECT_EQ(form.events, c.events);
    EXPECT_EQ(State(form), c.state);
    app_.DestroyForm(form);
  }
}

// A max of 0 below min 1 throws and must leave max, position and log as they were.
TEST_F(EventRulesTest, ScrollBarRangeWithMaxBelowMinIsAnError) {
  auto& form = app_.CreateForm<RulesForm>();
  EXPECT_THROW(form.SB.SetMax(0), std::out_of_range);
  EXPECT_EQ(form.SB.max(), 7);
  EXPECT_EQ(form.SB.position(), 1);
  EXPECT_THAT(form.events, IsEmpty());
}

// The self-extractor boxes of the settings program: each one's handler unticks the other, whose
// handler runs inside the first one's, before it goes on.
class PairForm : public Form {
 public:
  // Each handler reads its own box's new state, and only when it was ticked does it untick the
  // other box from code, which raises that box's handler inside this one. `kind` is set after that
  // nested call, so the outer handler has the last word.
  explicit PairForm(Application& app) : Form(app, "PairF") {
    Win.on_click = [this](Control&) {
      events.push_back("Win begin");
      if (Win.checked()) {
        // When Dos is already unticked this call changes nothing and raises nothing, which is why
        // the first Win click logs no nested handler.
        Dos.SetChecked(false);
        kind = 1;
      } else {
        kind = 0;
      }
      events.push_back("Win end");
    };
    Dos.on_click = [this](Control&) {
      events.push_back("Dos begin");
      if (Dos.checked()) {
        Win.SetChecked(false);
        kind = 2;
      } else {
        kind = 0;
      }
      events.push_back("Dos end");
    };
  }
  std::vector<std::string> events;
  int kind = 0;
  CheckBox Win{this, "WinSFX"};
  CheckBox Dos{this, "DosSFX"};
};

TEST_F(EventRulesTest, HandlersNestInsideTheHandlerThatChangedTheControl) {
  auto& form = app_.CreateForm<PairForm>();
  // Dos starts unticked, so ticking Win runs its handler alone and sets kind 1.
  backend_.Act([&] { form.Win.PerformClick(); });
  EXPECT_THAT(form.events, ElementsAre("Win begin", "Win end"));
  EXPECT_EQ(form.kind, 1);

  form.events.clear();
  // Ticking Dos unticks Win: Win's handler runs nested (its else branch sets kind 0), then Dos
  // resumes and sets kind 2.
  backend_.Act([&] { form.Dos.PerformClick(); });
  EXPECT_THAT(form.events, ElementsAre("Dos begin", "Win begin", "Win end", "Dos end"));
  EXPECT_EQ(form.kind, 2);
  EXPECT_FALSE(form.Win.checked());
  EXPECT_TRUE(form.Dos.checked());

  form.events.clear();
  // Unticking Dos takes its else branch, so no nested call is made.
  backend_.Act([&] { form.Dos.PerformClick(); });
  EXPECT_THAT(form.events, ElementsAre("Dos begin", "Dos end"));
  EXPECT_EQ(form.kind, 0);
}

TEST_F(EventRulesTest, AnErrorInANestedHandlerLeavesTheOuterOneAtTheGuard) {
  auto& form = app_.CreateForm<PairForm>();
  // The original Win handler runs here, and its SetChecked(false) on Dos is silent because Dos is
  // already unticked; the log is then cleared.
  form.Win.SetChecked(true);
  form.events.clear();
  // The replacement handler throws, so the exception leaves the nested SetChecked call and unwinds
  // through Dos's handler before "Dos end" and `kind = 2`.
  form.Win.on_click = [&](Control&) {
    form.events.push_back("Win");
    throw std::runtime_error("cannot untick");
  };
  backend_.Act([&] { form.Dos.PerformClick(); });
  // The outer handler stopped where the inner one failed; one error box, then business as usual.
  EXPECT_THAT(form.events, ElementsAre("Dos begin", "Win"));
  EXPECT_THAT(Boxes(backend_), ElementsAre("TARVO Control|cannot untick"));
  EXPECT_EQ(backend_.message_boxes()[0].kind, MessageKind::kError);
  // Both boxes keep their new states, because each check state changed before its handler ran.
  EXPECT_TRUE(form.Dos.checked());
  EXPECT_FALSE(form.Win.checked());
}

}  // namespace
}  // namespace tarvo::ui
