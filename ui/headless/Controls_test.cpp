// Controls without event rules of their own: menus, list box, pages, edits, labels and what the
// headless backend records of windows and texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/testing/HeadlessTest.h"

namespace tarvo::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A small settings window: a menu, a list on the first page, options on the second.
class SettingsForm : public Form {
 public:
  // Menu items are added before SetMenu, because SetMenu gives its change observer only to the
  // items present at that call.
  explicit SettingsForm(Application& app) : Form(app, "MainF") {
    SetCaption("TARVO Control");
    SetClientSize(466, 296);
    File1.Add(K1);
    File1.Add(N1);
    File1.Add(Exit1);
    Lang.Add(Japanese1);
    Lang.Add(English1);
    Menu.Add(File1);
    Menu.Add(Lang);
    SetMenu(&Menu);
    K1.on_click = [this](MenuItem& m) { events.push_back("menu " + m.name()); };
    // Clicking English checks it and unchecks Japanese; the handler keeps this pair in step by
    // hand.
    English1.on_click = [this](MenuItem&) {
      English1.SetChecked(true);
      Japanese1.SetChecked(false);
    };
    FN.on_click = [this](Control&) { events.push_back("FN " + std::to_string(FN.item_index())); };
    FN.on_dbl_click = [this](Control&) { events.push_back("FN dbl"); };
    Pages.on_change = [this](Control&) { events.push_back("page " + Pages.active_page()->name()); };
    // Without this, PerformDropFiles ignores drops before they reach on_drop_files.
    SetAcceptFiles(true);
    on_drop_files = [this](const std::vector<std::string>& paths) {
      for (const auto& p : paths) FN.AddItem(p);
      Pages.SetActivePage(&TabSheet0);
      SetForeground();
    };
  }
  std::vector<std::string> events;
  MainMenu Menu;
  MenuItem File1{"File1", "ファイル(&F)"};
  MenuItem K1{"K1", "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙの追加 (&A)"};
  MenuItem N1{"N1", "-"};
  MenuItem Exit1{"Exit1", "終了(&X)"};
  MenuItem Lang{"Lang", "Language"};
  MenuItem Japanese1{"Japanese1", "日本語"};
  MenuItem English1{"English1", "English"};
  // Members are built in declaration order and each control takes its parent by pointer, so every
  // parent is declared above its children. Siblings take their tab order from this order.
  PageControl Pages{this, "PageControl1"};
  TabSheet TabSheet0{&Pages, "TabSheet0"};
  TabSheet TabSheet1{&Pages, "TabSheet1"};
  ListBox FN{&TabSheet0, "FN"};
  Label Label1{&TabSheet0, "Label1"};
  Edit BDirPath{&TabSheet0, "BDirPath"};
  CheckBox CInfo{&TabSheet1, "CInfo"};
};

class ControlsTest : public HeadlessTest {
 protected:
  // Built after HeadlessTest's app_ and backend_, because base class members are initialized
  // first.
  SettingsForm& form_ = app_.CreateForm<SettingsForm>();
};

// A window whose button lies outside its pages, made after them.
class TabOrderForm : public Form {
 public:
  explicit TabOrderForm(Application& app) : Form(app, "TabF") {
    // Pages is no tab stop, Off is disabled and Path is left out of the Tab key, so the first
    // focus must pass over all three.
    Pages.SetTabStop(false);
    Off.SetEnabled(false);
    Path.SetTabStop(false);
  }
  PageControl Pages{this, "Pages"};
  TabSheet Sheet0{&Pages, "Sheet0"};
  TabSheet Sheet1{&Pages, "Sheet1"};
  Label Caption{&Sheet0, "Caption"};
  Edit Path{&Sheet0, "Path"};
  Button Off{&Sheet0, "Off"};
  Button Add{&Sheet0, "Add"};
  CheckBox Info{&Sheet1, "Info"};
  Button Ok{this, "Ok"};
};

TEST_F(ControlsTest, TheFirstFocusFollowsTheTabOrder) {
  auto& form = app_.CreateForm<TabOrderForm>();
  // The first stop that takes the keyboard: no label, no edit left out of the Tab key, no
  // disabled button, and only the page shown.
  EXPECT_EQ(backend_.focused(), &form.Add);
  EXPECT_EQ(form.FirstFocusControl(), &form.Add);
  form.Pages.SetActivePage(&form.Sheet1);
  // Only the active page counts: on Sheet1 its check box comes first. Once it is hidden, the
  // search falls through to Ok after the pages.
  EXPECT_EQ(form.FirstFocusControl(), &form.Info);
  form.Info.Hide();
  EXPECT_EQ(form.FirstFocusControl(), &form.Ok);

  // Moving a control in the tab order shifts its siblings; out-of-range places are clamped.
  form.Ok.SetTabOrder(0);
  EXPECT_EQ(form.Ok.tab_order(), 0);
  EXPECT_EQ(form.Pages.tab_order(), 1);
  form.Pages.SetActivePage(&form.Sheet0);
  EXPECT_EQ(form.FirstFocusControl(), &form.Ok);
  // 99 is clamped to 3, the last place among Sheet0's four children, and Caption moves to the end.
  form.Caption.SetTabOrder(99);
  EXPECT_EQ(form.Caption.tab_order(), 3);
  EXPECT_EQ(form.Sheet0.children().back(), &form.Caption);
  form.Ok.SetEnabled(false);
  // With Ok disabled, the search goes back into Sheet0 and finds Add.
  EXPECT_EQ(form.FirstFocusControl(), &form.Add);
}

// The button Enter presses: the first default one, depth first, that a user could reach.
TEST_F(ControlsTest, TheDefaultButtonIsTheFirstOneAUserCouldReach) {
  auto& form = app_.CreateForm<TabOrderForm>();
  EXPECT_EQ(form.DefaultButton(), nullptr);
  form.Ok.SetDefault(true);
  EXPECT_EQ(form.DefaultButton(), &form.Ok);
  form.Add.SetDefault(true);  // on the pages, which come before Ok
  EXPECT_EQ(form.DefaultButton(), &form.Add);
  form.Off.SetDefault(true);  // before Add, but disabled
  EXPECT_EQ(form.DefaultButton(), &form.Add);
  // Hiding Sheet0 makes Add unreachable, so the default falls to Ok.
  form.Sheet0.Hide();
  EXPECT_EQ(form.DefaultButton(), &form.Ok);
  form.Ok.SetDefault(false);
  EXPECT_EQ(form.DefaultButton(), nullptr);
}

TEST(FitCaptionBoundsTest, ACutCaptionWidensItsControlAndStaysInsideItsParent) {
  struct Case {
    const char* name;
    int needed, parent_width;
    Rect expected;
  };
  // Top and height never change. Needing 150 in a parent 200 wide would end at 250, so left moves
  // to 200 - 150 = 50. 260 exceeds the parent, so left stops at 0, and a parent width of 0 only
  // widens.
  const Rect designed{100, 20, 80, 17};
  const Case cases[] = {
      {"the caption fits", 80, 400, designed},
      {"wider, room to the right", 120, 400, Rect{100, 20, 120, 17}},
      {"wider than the parent leaves: moves left", 150, 200, Rect{50, 20, 150, 17}},
      {"wider than the parent: at its left edge", 260, 200, Rect{0, 20, 260, 17}},
      {"the parent's width not known yet", 150, 0, Rect{100, 20, 150, 17}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitCaptionBounds(designed, c.needed, c.parent_width), c.expected) << c.name;
  }
}

TEST_F(ControlsTest, MenuItemsClickCheckAndSeparate) {
  // AllItems lists depth first: each top item, then its sub-items.
  EXPECT_THAT(form_.Menu.AllItems(), ElementsAre(&form_.File1, &form_.K1, &form_.N1, &form_.Exit1,
                                                 &form_.Lang, &form_.Japanese1, &form_.English1));
  EXPECT_EQ(form_.K1.parent(), &form_.File1);
  EXPECT_TRUE(form_.N1.is_separator());
  EXPECT_FALSE(form_.K1.is_separator());

  backend_.Act([&] {
    form_.K1.PerformClick();
    form_.N1.PerformClick();     // a separator is no command
    form_.Exit1.PerformClick();  // no handler: nothing
  });
  EXPECT_THAT(form_.events, ElementsAre("menu K1"));

  form_.Japanese1.SetChecked(true);
  backend_.Act([&] { form_.English1.PerformClick(); });
  EXPECT_TRUE(form_.English1.checked());
  EXPECT_FALSE(form_.Japanese1.checked());
}

TEST_F(ControlsTest, ListBoxKeepsItsSelectionOnItsItem) {
  ListBox& fn = form_.FN;
  EXPECT_EQ(fn.item_index(), -1);
  for (const char* item : {"/etc/a", "/etc/b", "/etc/c", "/etc/a"}) fn.AddItem(item);
  EXPECT_EQ(fn.count(), 4);  // duplicates allowed, order kept

  backend_.Act([&] { fn.PerformSelect(2); });
  EXPECT_THAT(form_.events, ElementsAre("FN 2"));
  // Deleting item 0 shifts the selection from 2 to 1, still on /etc/c. Deleting the selected item
  // clears the selection to -1.
  fn.DeleteItem(0);  // an item before the selection
  EXPECT_EQ(fn.item_index(), 1);
  EXPECT_EQ(fn.items()[fn.item_index()], "/etc/c");
  fn.DeleteItem(1);  // the selected item
  EXPECT_EQ(fn.item_index(), -1);
  EXPECT_THAT(fn.items(), ElementsAre("/etc/b", "/etc/a"));
  // A batch goes after the entries, in its order; the selection stays on its entry.
  fn.SetItemIndex(1);
  // Adding after the selection leaves index 1 in place; an empty batch changes nothing.
  fn.AddItems({"/etc/d", "/etc/b"});
  fn.AddItems({});
  EXPECT_THAT(fn.items(), ElementsAre("/etc/b", "/etc/a", "/etc/d", "/etc/b"));
  EXPECT_EQ(fn.item_index(), 1);
  fn.DeleteItem(3);
  fn.DeleteItem(2);

  fn.SetItemIndex(5);  // out of range clears
  EXPECT_EQ(fn.item_index(), -1);
  fn.SetItemIndex(1);
  // Index 2 is out of range for the two remaining items, so DeleteItem throws.
  EXPECT_THROW(fn.DeleteItem(2), std::out_of_range);
  fn.ClearItems();
  EXPECT_EQ(fn.count(), 0);
  EXPECT_EQ(fn.item_index(), -1);

  form_.events.clear();
  backend_.Act([&] {
    // With no items, PerformSelect(0) raises no click, while the double click still raises its
    // event.
    fn.PerformSelect(0);  // nothing to select
    fn.PerformDblClick();
  });
  EXPECT_THAT(form_.events, ElementsAre("FN dbl"));
}

TEST_F(ControlsTest, PageControlStartsOnItsFirstPageAndRaisesOnlyForTheUser) {
  EXPECT_EQ(form_.Pages.active_page(), &form_.TabSheet0);
  EXPECT_THAT(form_.Pages.pages(), ElementsAre(&form_.TabSheet0, &form_.TabSheet1));
  // Changing the page from code raises no on_change. Only PerformSelectPage does, and only when
  // the page really changes.
  form_.Pages.SetActivePage(&form_.TabSheet1);
  EXPECT_THAT(form_.events, IsEmpty());
  backend_.Act([&] {
    form_.Pages.PerformSelectPage(&form_.TabSheet0);
    form_.Pages.PerformSelectPage(&form_.TabSheet0);
  });
  EXPECT_THAT(form_.events, ElementsAre("page TabSheet0"));

  PageControl other(&form_, "Other");
  TabSheet foreign(&other, "Foreign");
  // A page of another page control is refused.
  EXPECT_THROW(form_.Pages.SetActivePage(&foreign), std::invalid_argument);
}

TEST_F(ControlsTest, DroppedFilesReachTheHandlerOnlyWhenTheFormAcceptsThem) {
  form_.Pages.SetActivePage(&form_.TabSheet1);
  // The drop handler appends both paths, goes back to the first page and asks for the foreground,
  // which is the last window operation logged.
  backend_.Act([&] { form_.PerformDropFiles({"/home/u/a.txt", "/home/u/dir"}); });
  EXPECT_THAT(form_.FN.items(), ElementsAre("/home/u/a.txt", "/home/u/dir"));
  EXPECT_EQ(form_.Pages.active_page(), &form_.TabSheet0);
  EXPECT_EQ(backend_.window_log().back(), "foreground MainF");

  form_.SetAcceptFiles(false);
  // With accepting switched off, the drop is ignored and the list keeps its two items.
  backend_.Act([&] { form_.PerformDropFiles({"/x"}); });
  EXPECT_EQ(form_.FN.count(), 2);
}

TEST_F(ControlsTest, ReadOnlyEditIgnoresTypingButNotCode) {
  Edit& edit = form_.BDirPath;
  edit.SetReadOnly(true);
  // Read-only blocks only typing; SetText still writes.
  backend_.Act([&] { edit.PerformType("typed"); });
  EXPECT_EQ(edit.text(), "");
  edit.SetText("/backup");
  EXPECT_EQ(edit.text(), "/backup");
  edit.SetReadOnly(false);
  backend_.Act([&] { edit.PerformType("typed"); });
  EXPECT_EQ(edit.text(), "typed");
}

TEST_F(ControlsTest, JapaneseTextsStayByteExactEverywhere) {
  const std::string caption = "バックアップするファイル：";
  const std::string half_width = "ﾊﾞｯｸｱｯﾌﾟ先の変更 (&C)";
  form_.Label1.SetCaption(caption);
  form_.K1.SetCaption(half_width);
  form_.CInfo.SetCaption("現状を表示");
  app_.MessageBox(MessageKind::kPlain, "ＭＳ Ｐゴシック");

  // The expected caption is written as escaped bytes, so the check compares raw bytes rather than
  // how the literal above was read.
  EXPECT_EQ(form_.Label1.caption(),
            "\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xA2\xE3\x83\x83"
            "\xE3\x83\x97\xE3\x81\x99\xE3\x82\x8B\xE3\x83\x95\xE3\x82\xA1"
            "\xE3\x82\xA4\xE3\x83\xAB\xEF\xBC\x9A");
  EXPECT_EQ(form_.K1.caption(), half_width);
  EXPECT_EQ(form_.CInfo.caption(), "現状を表示");
  // Only the label's caption is logged; menu items and check boxes are not.
  EXPECT_THAT(backend_.caption_log(), ElementsAre("Label1: " + caption));
  EXPECT_EQ(backend_.message_boxes()[0].text, "ＭＳ Ｐゴシック");
  EXPECT_EQ(form_.File1.caption(), "ファイル(&F)");
}

TEST_F(ControlsTest, LabelsLogTheirCaptionChangesAndRepaints) {
  form_.Label1.SetCaption("Please wait ...       3 sec");
  form_.Label1.Repaint();
  // An unchanged caption is not logged, and repaints are counted for each control.
  form_.Label1.SetCaption("Please wait ...       3 sec");  // no change: not logged
  form_.Label1.SetCaption("[copy] 1/7 - SYSTEM.DAT");
  form_.Label1.Repaint();
  form_.CInfo.SetCaption("not a label");
  EXPECT_THAT(backend_.caption_log(), ElementsAre("Label1: Please wait ...       3 sec",
                                                  "Label1: [copy] 1/7 - SYSTEM.DAT"));
  EXPECT_EQ(backend_.repaint_count("Label1"), 2);
  EXPECT_EQ(backend_.repaint_count("CInfo"), 0);
}

TEST_F(ControlsTest, WindowOperationsAreRecordedInOrder) {
  form_.SendToBack();
  form_.ShowWindow();
  form_.BringToFront();
  form_.Hide();
  form_.ShowWindow();
  // The first entry comes from CreateForm showing the form; ShowWindow on a visible form logs show
  // again.
  EXPECT_THAT(backend_.window_log(), ElementsAre("show MainF", "back MainF", "show MainF",
                                                 "front MainF", "hide MainF", "show MainF"));
}

TEST_F(ControlsTest, GeometryFontsAndScreen) {
  EXPECT_EQ(form_.client_size(), (Size{466, 296}));
  // Changing the width keeps the client height and resizes the window to match.
  form_.SetClientWidth(120);
  EXPECT_EQ(form_.client_size(), (Size{120, 296}));
  EXPECT_EQ(form_.width(), 120);
  // Moving changes only left and top.
  form_.SetPosition(452, 364);
  EXPECT_EQ(form_.bounds(), (Rect{452, 364, 120, 296}));

  // Controls use their form's font until given their own.
  Font arial{"Arial", 17, true};
  EXPECT_EQ(form_.Label1.font().name, kDesignFontName);
  // Label1 has no font of its own yet, so it follows the form's font.
  form_.SetFont(Font{"Arial", 15});
  EXPECT_EQ(form_.Label1.font().name, "Arial");
  form_.Label1.SetFont(arial);
  EXPECT_EQ(form_.Label1.font(), arial);
  EXPECT_TRUE(form_.Label1.has_own_font());

  backend_.SetScreenSize(Size{800, 600});
  EXPECT_EQ(app_.ScreenSize(), (Size{800, 600}));
}

}  // namespace
}  // namespace tarvo::ui
