// The settings window on the Qt backend, as it shows on a Linux desktop: the focus it opens with,
// every caption of both languages whole in the font Qt really uses and no control cut by its
// parent or run into its neighbour (also at the scales ctest runs this at, QT_SCALE_FACTOR 1.25,
// 1.5 and 2), and the session manager's log-off question. Qt draws offscreen here, with the
// fonts of this machine.
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"
#include "control/testing/SiblingsApart.h"
#include "ui/qt/QtBackend.h"
#include "ui/testing/QtTestSupport.h"

namespace tarvo::control {
namespace {

using ui::testing::WhenModal;
using ui::testing::WidgetOf;

class DesktopQtTest : public ControlTest {
 protected:
  TMainF& StartOnQt() {
    TMainF& w = Start(ui::MakeQtBackend());
    QTest::qWait(50);  // the pages are laid out once the window shows
    return w;
  }
  ui::QtBackend& qt() { return static_cast<ui::QtBackend&>(app_->backend()); }
};

// Every control of the window, depth first.
void ForEachControl(ui::Control& control, const std::function<void(ui::Control&)>& visit) {
  for (ui::Control* child : control.children()) {
    visit(*child);
    ForEachControl(*child, visit);
  }
}

// Where the caption is drawn and how wide it is in the widget's font; empty for widgets that
// show no caption of their own.
struct CaptionSpace {
  int text_width = 0;
  int room = 0;
};

std::optional<CaptionSpace> MeasureCaption(ui::Control& control, QWidget* widget) {
  const QString text = QString::fromStdString(control.caption());
  if (text.isEmpty()) return std::nullopt;
  const QFontMetrics metrics(widget->font());
  QStyle* style = widget->style();
  CaptionSpace space;
  space.text_width = metrics.horizontalAdvance(text);
  switch (control.kind()) {
    case ui::ControlKind::kLabel:
      space.room = widget->contentsRect().width();
      return space;
    case ui::ControlKind::kCheckBox:
    case ui::ControlKind::kRadioButton:
    case ui::ControlKind::kButton: {
      QStyleOptionButton option;
      option.initFrom(widget);
      option.text = text;
      const auto element =
          control.kind() == ui::ControlKind::kCheckBox      ? QStyle::SE_CheckBoxContents
          : control.kind() == ui::ControlKind::kRadioButton ? QStyle::SE_RadioButtonContents
                                                            : QStyle::SE_PushButtonContents;
      space.room = style->subElementRect(element, &option, widget).width();
      return space;
    }
    case ui::ControlKind::kGroupBox: {
      QStyleOptionGroupBox option;
      option.initFrom(widget);
      option.text = text;
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      option.textAlignment = static_cast<QGroupBox*>(widget)->alignment();
      const QRect label =
          style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, widget);
      // The title as drawn, cut to the box.
      space.room = label.intersected(widget->rect()).width();
      return space;
    }
    default:
      return std::nullopt;
  }
}

// A control's widget's place in its parent, or nothing for a control without a widget.
std::optional<ui::Rect> WidgetRect(ui::Control& control) {
  const QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return std::nullopt;
  const QRect r = widget->geometry();
  return ui::Rect{r.x(), r.y(), r.width(), r.height()};
}

TEST_F(DesktopQtTest, TheWindowOpensWithTheFocusOnEndB) {
  TMainF& w = StartOnQt();
  QWidget* window = WidgetOf(w)->window();
  EXPECT_EQ(window->focusWidget(), WidgetOf(w.EndB));
}

TEST_F(DesktopQtTest, FileListEntriesAreFifteenPixelsHigh) {
  MakeFile("Windows/WIN.INI");
  MakeFile("Windows/SYSTEM.INI");
  TMainF& w = StartOnQt();
  auto* list = qobject_cast<QListWidget*>(WidgetOf(w.FN));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 15);
  EXPECT_EQ(list->visualItemRect(list->item(1)).top(),
            list->visualItemRect(list->item(0)).top() + 15);
  // The list's frame shows on every side, at whatever scale the desktop draws: within the
  // outermost logical pixel of each side lies a pixel of the frame's colour, not only the white
  // of the entries or the scroll bars' grey.
  const QImage shot = list->grab().toImage();
  const int edge = static_cast<int>(std::ceil(shot.devicePixelRatio()));
  const QColor frame = shot.pixelColor(0, shot.height() / 2);
  ASSERT_NE(frame, shot.pixelColor(shot.width() / 2, shot.height() / 4));
  const auto frame_within = [&](int x, int y, int dx, int dy) {
    for (int i = 0; i < edge; ++i) {
      if (shot.pixelColor(x + i * dx, y + i * dy) == frame) return true;
    }
    return false;
  };
  EXPECT_TRUE(frame_within(shot.width() / 2, 0, 0, 1)) << "top";
  EXPECT_TRUE(frame_within(shot.width() - 1, shot.height() / 4, -1, 0)) << "right";
  EXPECT_TRUE(frame_within(shot.width() / 4, shot.height() - 1, 0, -1)) << "bottom";
}

TEST_F(DesktopQtTest, EveryCaptionOfBothLanguagesShowsWhole) {
  TMainF& w = StartOnQt();
  // The archive controls show only with archives on; they are measured all the same.
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Japanese");
    if (english) Act([&] { w.K3.PerformClick(); });
    QTest::qWait(20);
    int measured = 0;
    ForEachControl(w, [&](ui::Control& control) {
      QWidget* widget = WidgetOf(control);
      if (widget == nullptr) return;
      // Every control lies inside its parent, borders included, where it can be seen.
      if (control.kind() != ui::ControlKind::kTabSheet) {
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
            << control.name() << " reaches outside its parent";
      }
      const std::optional<CaptionSpace> space = MeasureCaption(control, widget);
      if (!space) return;
      ++measured;
      EXPECT_GE(space->room, space->text_width)
          << control.name() << " \"" << control.caption() << "\" is cut";
    });
    EXPECT_GE(measured, 25);  // every caption of the window, not a handful
    ExpectSiblingsApart(w, WidgetRect);
    // The tabs size themselves to their captions.
    auto* tabs = qobject_cast<QTabWidget*>(WidgetOf(w.PageControl1));
    ASSERT_NE(tabs, nullptr);
    const QFontMetrics metrics(tabs->tabBar()->font());
    for (int i = 0; i < tabs->count(); ++i) {
      EXPECT_GE(tabs->tabBar()->tabRect(i).width(), metrics.horizontalAdvance(tabs->tabText(i)))
          << tabs->tabText(i).toStdString();
    }
  }
}

// The file dialog of "<<" on the real window: once the folder's entries are read, every entry
// and caption of the name, size, type and date columns shows whole, the dialog lies on the
// screen, and all four columns lie in view side by side where the screen has the room (also at
// the scales ctest runs this at).
TEST_F(DesktopQtTest, TheFileDialogShowsEveryColumnCaptionAndEntryWhole) {
  const std::string first = MakeFile("pick/Quarterly report 2026 (final).txt", "report");
  MakeFile("pick/photos.tar", std::string(3 * 1024 * 1024 + 123, 'p'));
  MakeFile("pick/SYSTEM", "no dot in the name");
  MakeFolder("pick/Letters to the bank");
  TMainF& w = StartOnQt();
  const std::vector<std::string> listed = w.FN.items();
  w.OpenDialog1.file_name = first;
  int checked_rows = 0;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible()) << "the dialog does not show its detail view";
    // The four entries, with their sizes, types and dates read, and a moment to settle.
    const QModelIndex root = view->rootIndex();
    for (int waited = 0; waited < 5000 && view->model()->rowCount(root) < 4; waited += 20) {
      QTest::qWait(20);
    }
    QTest::qWait(400);
    const QAbstractItemModel& model = *view->model();
    QHeaderView* header = view->header();
    ASSERT_EQ(header->count(), 4);
    const QRect screen = modal->screen()->availableGeometry();
    auto text = [](const QRect& r) {
      return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
             std::to_string(r.x()) + "+" + std::to_string(r.y());
    };
    EXPECT_TRUE(screen.contains(modal->frameGeometry()))
        << "the dialog, " << text(modal->frameGeometry()) << ", reaches off the screen, "
        << text(screen);
    for (int column = 0; column < 4; ++column) {
      const QString caption = model.headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
          << "the caption " << caption.toStdString() << " is cut";
      for (int row = 0; row < model.rowCount(root); ++row) {
        const QModelIndex entry = model.index(row, column, root);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        option.features = QStyleOptionViewItem::HasDisplay;
        const int needed = view->itemDelegateForIndex(entry)->sizeHint(option, entry).width();
        EXPECT_GE(view->columnWidth(column), needed)
            << caption.toStdString() << " of "
            << model.index(row, 0, root).data().toString().toStdString() << ": \""
            << entry.data().toString().toStdString() << "\" is cut";
        ++checked_rows;
      }
    }
    // Side by side in view, the date seen without scrolling, wherever the screen has the room:
    // on a screen too narrow for them (800 pixels at a scale of 1.5 or 2) the dialog takes its
    // whole width, and the list of places gives up its room, before the view scrolls.
    if (header->length() > view->viewport()->width()) {
      EXPECT_GE(modal->frameGeometry().width(), screen.width())
          << "the columns reach out of view, and the dialog could be wider";
      auto* places = dialog->findChild<QWidget*>("sidebar");
      EXPECT_TRUE(places == nullptr || !places->isVisible())
          << "the columns reach out of view, and the list of places keeps its room";
    }
    dialog->reject();
  });
  Act([&] { w.Button1.PerformClick(); });
  EXPECT_EQ(checked_rows, 16);
  EXPECT_EQ(w.FN.items(), listed);  // cancelled: nothing added
}

// The start-up question about a missing folder and file on the real window: every caption whole
// inside the box in both languages, and its Replace button takes the replacement.
TEST_F(DesktopQtTest, TheQuestionAboutWhatIsMissingShowsWholeAndAnswers) {
  const std::string kept = MakeFile("data/kept.txt");
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Japanese");
    WriteStoredList({kept, Native("unplugged/letter.txt")}, Native("unplugged/bak"),
                    english ? "[Option]\nJapanese=1\n" : "");
    // The question comes while the window is made: the answer is set up before.
    auto backend = ui::MakeQtBackend();
    int shown = 0;
    WhenModal([&](QWidget* box) {
      ++shown;
      for (QLabel* label : box->findChildren<QLabel*>()) {
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << label->text().toStdString() << " is cut";
        EXPECT_LE(label->geometry().right(), box->contentsRect().right())
            << label->text().toStdString() << " reaches outside the box";
      }
      QPushButton* replace = nullptr;
      for (QPushButton* button : box->findChildren<QPushButton*>()) {
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()),
                  button->contentsRect().width())
            << button->text().toStdString() << " is cut";
        if (button->text() == QString::fromStdString(english ? "Replace" : "置き換え")) {
          replace = button;
        }
      }
      ASSERT_NE(replace, nullptr);
      replace->click();
    });
    TMainF& w = Start(std::move(backend));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w.FN.items(), std::vector<std::string>{kept});
    EXPECT_EQ(w.BDirPath.text(), prog_.substr(0, prog_.size() - 1));
  }
}

TEST_F(DesktopQtTest, ALogOffIsRefusedWithABadFolderAndWritesNothingWhenTheSessionEnds) {
  const std::string file = MakeFile("data/a.txt");
  WriteStoredList({file}, windows_);  // the Windows directory: the check fails
  TMainF& w = StartOnQt();
  const std::string before = tarvo::testing::ReadFile(SettingsPath());

  std::string told;
  WhenModal([&](QWidget* box) {
    if (auto* message = qobject_cast<QMessageBox*>(box)) told = message->text().toStdString();
    box->close();
  });
  EXPECT_FALSE(qt().CommitData());
  EXPECT_EQ(told, "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞを変更してください");
  // The application quits only when the session ends; a refused one writes nothing then.
  qt().SessionQuitting();
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
  EXPECT_FALSE(app_->terminated());

  const std::string backup = MakeFolder("backup");
  Act([&] { w.BDirPath.SetText(backup); });
  EXPECT_TRUE(qt().CommitData());
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
  qt().SessionQuitting();
  EXPECT_TRUE(app_->terminated());
  // A session that ends is no close: the settings stay as they were.
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
}

}  // namespace
}  // namespace tarvo::control
