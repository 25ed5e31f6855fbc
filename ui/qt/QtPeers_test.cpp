// The Qt peers: every control's state shows in its widget, and the actions only Qt's widgets
// have reach the framework. That a user's action raises its handler once and the program's own
// changes never come back as actions is in QtContract_test.cpp.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/qt/QtConvert.h"
#include "ui/qt/QtFormPeer.h"
#include "ui/testing/QtTestSupport.h"

namespace tarvo::ui {
namespace {

using testing::QtTest;
using testing::Widget;
using testing::WidgetOf;

// Handler calls by name, in order.
struct Calls {
  std::vector<std::string> log;
  NotifyEvent Note(const std::string& name) {
    return [this, name](Control&) { log.push_back(name); };
  }
  int Count(const std::string& name) const {
    return static_cast<int>(std::count(log.begin(), log.end(), name));
  }
};

Bitmap TwoColourPicture() {
  // A 4 x 2 BMP of 24 bits: top row red, bottom row blue (rows are stored bottom-up).
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  //
                              40,  0,   0, 0, 4, 0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
                              0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) bmp.insert(bmp.end(), {255, 0, 0});  // blue (B, G, R)
  for (int i = 0; i < 4; ++i) bmp.insert(bmp.end(), {0, 0, 255});  // red
  bmp[2] = static_cast<uint8_t>(bmp.size());
  return Bitmap::FromBmp(bmp);
}

class SampleForm : public Form {
 public:
  explicit SampleForm(Application& app) : Form(app, "SampleF") {
    SetCaption("Sample window");
    SetClientSize(480, 320);
    menu.Add(file);
    file.Add(add);
    file.Add(separator);
    file.Add(japanese);
    japanese.SetChecked(true);
    SetMenu(&menu);

    info.SetPosition(128, 12);
    info.SetCaption("Please wait ...");
    info.SetFont(Font{"Arial", 17, true, false, kRed});
    ok.SetBounds(208, 280, 79, 25);
    ok.SetCaption("設定終了");
    path.SetBounds(10, 216, 400, 23);
    path.SetText("/tmp/backup");
    path.SetReadOnly(true);
    path.SetHint("/tmp/backup");
    path.SetShowHint(true);
    name.SetBounds(10, 240, 120, 23);
    check.SetBounds(20, 20, 200, 17);
    check.SetCaption("LZH 形式で圧縮する");
    group.SetBounds(250, 10, 145, 85);
    group.SetCaption("TARVO 表示位置");
    center.SetBounds(12, 32, 113, 17);
    center.SetCaption("画面中心");
    center.SetChecked(true);
    left_top.SetBounds(12, 56, 113, 17);
    left_top.SetCaption("画面左上");
    list.SetBounds(10, 100, 200, 100);
    list.AddItem("/etc/hosts");
    list.AddItem("/etc/fstab");
    pages.SetBounds(220, 100, 250, 170);
    page0.SetCaption("バックアップ");
    page1.SetCaption("ｵﾌﾟｼｮﾝ 1");
    bar.SetBounds(10, 20, 70, 20);
    bar.SetMin(1);
    bar.SetMax(7);
    updown.SetBounds(10, 50, 69, 20);
    updown.SetRange(0, 60);
    picture.SetBounds(400, 0, 40, 40);
    picture.SetCenter(true);
    picture.SetPicture(TwoColourPicture());
    hidden.SetBounds(0, 0, 10, 10);
    hidden.Hide();

    check.on_click = calls.Note("check");
    center.on_click = calls.Note("center");
    left_top.on_click = calls.Note("left_top");
    ok.on_click = calls.Note("ok");
    list.on_click = calls.Note("list");
    list.on_dbl_click = calls.Note("list dbl");
    pages.on_change = calls.Note("pages");
    bar.on_change = calls.Note("bar");
    updown.on_click = [this](Control&, UpDownButton b) {
      calls.log.push_back(b == UpDownButton::kUp ? "up" : "down");
    };
    on_dbl_click = calls.Note("form dbl");
    add.on_click = [this](MenuItem&) { calls.log.push_back("add"); };
    japanese.on_click = [this](MenuItem& item) {
      calls.log.push_back("japanese");
      item.SetChecked(!item.checked());
    };
  }

  Calls calls;
  MainMenu menu;
  MenuItem file{"File1", "ﾌｧｲﾙ (&F)"}, add{"K1", "追加 (&A)"}, separator{"N1", "-"},
      japanese{"K3", "日本語ﾒﾆｭｰ (&J)"};
  Label info{this, "Info"};
  Button ok{this, "EndB"};
  Edit path{this, "BDirPath"};
  Edit name{this, "LZHFile"};
  CheckBox check{this, "LZHCB"};
  GroupBox group{this, "Location"};
  RadioButton center{&group, "RB_Center"};
  RadioButton left_top{&group, "RB_LeftTop"};
  ListBox list{this, "FN"};
  PageControl pages{this, "PageControl1"};
  TabSheet page0{&pages, "TabSheet0"};
  TabSheet page1{&pages, "TabSheet1"};
  ScrollBar bar{&page1, "FNS"};
  UpDown updown{&page1, "DScr"};
  Image picture{this, "ProgramIcon"};
  Label hidden{this, "Hidden"};
};

class QtPeersTest : public QtTest {
 protected:
  QtPeersTest() : form_(app_.CreateForm<SampleForm>()) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form_)));
    form_.calls.log.clear();
  }
  SampleForm& form_;
};

TEST_F(QtPeersTest, WidgetsShowTheControlsAsDesigned) {
  QWidget* window = WidgetOf(form_);
  EXPECT_EQ(window->windowTitle(), "Sample window");
  auto* menu_bar = window->findChild<QMenuBar*>();
  ASSERT_NE(menu_bar, nullptr);
  // The client area lies below the menu bar and has the size the form sets.
  auto* client = window->findChild<QWidget*>("SampleFClient");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->geometry(), QRect(0, menu_bar->height(), 480, 320));
  EXPECT_EQ(window->size(), QSize(480, 320 + menu_bar->height()));

  auto* info = Widget<QLabel>(form_.info);
  EXPECT_EQ(info->text(), "Please wait ...");
  EXPECT_EQ(info->pos(), QPoint(128, 12));
  EXPECT_EQ(info->size(), info->sizeHint()) << "an auto-sized label fits its text";
  EXPECT_EQ(info->font().pixelSize(), 17);
  EXPECT_TRUE(info->font().bold());
  EXPECT_EQ(info->font().families().front(), "Arial");
  EXPECT_EQ(info->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  EXPECT_EQ(Widget<QPushButton>(form_.ok)->geometry(), QRect(208, 280, 79, 25));
  EXPECT_EQ(Widget<QPushButton>(form_.ok)->text(), "設定終了");
  auto* path = Widget<QLineEdit>(form_.path);
  EXPECT_EQ(path->text(), "/tmp/backup");
  EXPECT_TRUE(path->isReadOnly());
  EXPECT_EQ(path->toolTip(), "/tmp/backup");
  EXPECT_EQ(Widget<QLineEdit>(form_.name)->toolTip(), "") << "no hint shown without ShowHint";

  // Radio buttons lie in their group box, placed relative to it.
  auto* center = Widget<QRadioButton>(form_.center);
  EXPECT_EQ(center->parentWidget(), Widget<QGroupBox>(form_.group));
  EXPECT_EQ(center->geometry(), QRect(12, 32, 113, 17));
  EXPECT_TRUE(center->isChecked());
  EXPECT_FALSE(Widget<QRadioButton>(form_.left_top)->isChecked());
  EXPECT_EQ(Widget<QGroupBox>(form_.group)->title(), "TARVO 表示位置");

  auto* list = Widget<QListWidget>(form_.list);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), "/etc/fstab");
  EXPECT_EQ(list->currentRow(), -1);

  auto* tabs = Widget<QTabWidget>(form_.pages);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "バックアップ");
  EXPECT_EQ(tabs->tabText(1), "ｵﾌﾟｼｮﾝ 1");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(Widget<QScrollBar>(form_.bar)->parentWidget(), tabs->widget(1));

  auto* bar = Widget<QScrollBar>(form_.bar);
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 7);
  EXPECT_EQ(bar->value(), 1);

  // The 4 x 2 picture drawn centred in its 40 x 40 control: red above blue.
  const QImage shot = WidgetOf(form_.picture)->grab().toImage();
  EXPECT_EQ(shot.pixelColor(20, 19), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(0, 0, 255));
  EXPECT_NE(shot.pixelColor(2, 2), QColor(255, 0, 0));

  EXPECT_TRUE(WidgetOf(form_.hidden)->isHidden());
}

TEST_F(QtPeersTest, ProgramChangesShowWithoutRaisingUserEvents) {
  form_.info.SetCaption("[copy] 1/7 - hosts");
  EXPECT_EQ(Widget<QLabel>(form_.info)->text(), "[copy] 1/7 - hosts");
  form_.path.SetText("/srv");
  EXPECT_EQ(Widget<QLineEdit>(form_.path)->text(), "/srv");
  form_.list.SetItemIndex(1);
  EXPECT_EQ(Widget<QListWidget>(form_.list)->currentRow(), 1);
  form_.pages.SetActivePage(&form_.page1);
  EXPECT_EQ(Widget<QTabWidget>(form_.pages)->currentIndex(), 1);
  form_.updown.SetPos(12);
  form_.page0.SetCaption("BACKUP");
  EXPECT_EQ(Widget<QTabWidget>(form_.pages)->tabText(0), "BACKUP");
  form_.hidden.Show();
  EXPECT_FALSE(WidgetOf(form_.hidden)->isHidden());
  form_.ok.SetEnabled(false);
  EXPECT_FALSE(WidgetOf(form_.ok)->isEnabled());
  // None of these raises anything (an up-down's position from code among them).
  EXPECT_EQ(form_.calls.log, std::vector<std::string>{});

  // The states the framework's rules set (what they raise is in QtContract_test.cpp).
  form_.check.SetChecked(true);
  form_.left_top.SetChecked(true);
  form_.bar.SetPos(5);
  EXPECT_TRUE(Widget<QCheckBox>(form_.check)->isChecked());
  EXPECT_TRUE(Widget<QRadioButton>(form_.left_top)->isChecked());
  EXPECT_FALSE(Widget<QRadioButton>(form_.center)->isChecked());
  EXPECT_EQ(Widget<QScrollBar>(form_.bar)->value(), 5);
  form_.bar.SetMax(3);  // the position follows the range
  EXPECT_EQ(Widget<QScrollBar>(form_.bar)->value(), 3);
  EXPECT_EQ(Widget<QScrollBar>(form_.bar)->maximum(), 3);
}

// Entries added one at a time, in a batch, after a deletion and after clearing: the widget
// shows exactly the list's entries, keeps the selection on its entry, every row has the list's
// height, and the horizontal scroll bar reaches the end of the widest entry (also in a new font).
TEST_F(QtPeersTest, TheListShowsEveryEntryAddedAndScrollsToTheEndOfTheWidest) {
  ListBox& fn = form_.list;
  auto* list = Widget<QListWidget>(fn);
  fn.SetItemHeight(15);
  const std::string wide = "/srv/" + std::string(120, 'w') + "/the end.txt";
  const auto shown = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(FromQString(list->item(i)->text()));
    return texts;
  };
  const auto reaches_widest = [&] {
    QTest::qWait(10);  // the view lays its rows out when events are processed
    const int text = list->fontMetrics().horizontalAdvance(ToQString(wide));
    return list->horizontalScrollBar()->maximum() + list->viewport()->width() >= text;
  };

  fn.SetItemIndex(1);
  fn.AddItem("/a");
  fn.AddItems({"/b", wide, "/c"});
  EXPECT_EQ(shown(), fn.items());
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(reaches_widest());
  for (int row : {0, 3, 5}) EXPECT_EQ(list->visualItemRect(list->item(row)).height(), 15);

  fn.DeleteItem(0);
  fn.AddItems({"/d"});
  fn.AddItems({});
  EXPECT_EQ(shown(), fn.items());
  EXPECT_EQ(list->currentRow(), 0);

  Font larger = fn.font();
  larger.height = 30;
  fn.SetFont(larger);
  EXPECT_TRUE(reaches_widest()) << "the rows are measured again in the new font";

  fn.ClearItems();
  fn.AddItems({"/e", "/f"});
  EXPECT_EQ(shown(), fn.items());
  EXPECT_EQ(list->currentRow(), -1);
  QTest::qWait(10);
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "the short entries fit";
}

// What a user does to Qt's own widgets beyond what every backend does (QtContract_test.cpp): a
// click on the checked radio button, whose toggle Qt would make is undone; the up-down's arrow
// buttons; a mouse click and a double click in the list; typing into a read-only edit; a double
// click on the free client area, which is the form's, and on a control, which is not.
TEST_F(QtPeersTest, WidgetActionsReachTheFrameworkAsTheUsersOwn) {
  Widget<QRadioButton>(form_.left_top)->click();
  EXPECT_FALSE(Widget<QRadioButton>(form_.center)->isChecked());
  Widget<QRadioButton>(form_.left_top)->click();  // checked already
  EXPECT_TRUE(Widget<QRadioButton>(form_.left_top)->isChecked());
  EXPECT_TRUE(form_.left_top.checked());

  auto buttons = WidgetOf(form_.updown)->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  for (QToolButton* button : buttons) {
    if (button->arrowType() == Qt::RightArrow) button->click();
  }
  EXPECT_EQ(form_.updown.position(), 1);

  auto* list = Widget<QListWidget>(form_.list);
  const QPoint second = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(form_.list.item_index(), 1);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);

  QTest::keyClicks(Widget<QLineEdit>(form_.path), "x");
  EXPECT_EQ(form_.path.text(), "/tmp/backup");

  QWidget* client = WidgetOf(form_)->findChild<QWidget*>("SampleFClient");
  QTest::mouseDClick(client, Qt::LeftButton, {}, QPoint(460, 300));
  QTest::mouseDClick(WidgetOf(form_.info), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(form_.calls.log,
            (std::vector<std::string>{"left_top", "up", "list", "list dbl", "form dbl"}));
}

TEST_F(QtPeersTest, MenusShowCaptionsSeparatorsAndCheckMarks) {
  auto* menu_bar = WidgetOf(form_)->findChild<QMenuBar*>();
  ASSERT_EQ(menu_bar->actions().size(), 1);
  QAction* file = menu_bar->actions().front();
  EXPECT_EQ(file->text(), "ﾌｧｲﾙ (&F)");
  const QList<QAction*> items = file->menu()->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "追加 (&A)");
  EXPECT_FALSE(items[0]->isCheckable()) << "an unchecked item shows no mark at all";
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_TRUE(items[2]->isChecked());

  items[0]->trigger();
  items[2]->trigger();  // its handler clears the mark
  EXPECT_EQ(form_.calls.log, (std::vector<std::string>{"add", "japanese"}));
  EXPECT_FALSE(items[2]->isChecked());
  form_.japanese.SetCaption("Japanese Menu (&J)");
  form_.file.SetCaption("File (&F)");
  EXPECT_EQ(items[2]->text(), "Japanese Menu (&J)");
  EXPECT_EQ(file->text(), "File (&F)");
  form_.japanese.SetChecked(true);
  EXPECT_TRUE(items[2]->isChecked());
}

TEST_F(QtPeersTest, EnterPressesTheDefaultButton) {
  form_.ok.SetDefault(true);
  EXPECT_TRUE(Widget<QPushButton>(form_.ok)->isDefault());
  QTest::keyClick(WidgetOf(form_), Qt::Key_Return);
  EXPECT_EQ(form_.calls.log, std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace tarvo::ui
