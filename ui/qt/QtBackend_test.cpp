// The Qt backend's loops, timers, message boxes, modal forms, file dialog, dropped files and
// window kinds, driven through the framework as the programs drive it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <map>
#include <optional>
#include <stdexcept>

#include "tests/support/TestSupport.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/qt/QtConvert.h"
#include "ui/qt/QtTestSupport.h"

namespace tarvo::ui {
namespace {

using testing::QtTest;
using testing::WhenModal;
using testing::Widget;
using testing::WidgetOf;

class TimerForm : public Form {
 public:
  explicit TimerForm(Application& app) : Form(app, "MainF") {
    SetClientSize(120, 40);
    Timer1.SetInterval(20);
  }
  Timer Timer1{*this, "Timer1"};
};

using QtLoopTest = QtTest;

// What the runner's tick does while it copies: it processes messages, and the ticks that fall
// due meanwhile run the handler again inside the running one.
TEST_F(QtLoopTest, TicksReenterWhileATickHandlerProcessesMessages) {
  auto& form = app_.CreateForm<TimerForm>();
  int depth = 0, max_depth = 0, inner_ticks = 0;
  form.Timer1.on_timer = [&](Timer&) {
    max_depth = std::max(max_depth, ++depth);
    if (depth > 1) ++inner_ticks;
    if (depth == 1) {
      QElapsedTimer clock;
      clock.start();
      while (inner_ticks < 3 && clock.elapsed() < 3000) {
        app_.ProcessMessages();
        QTest::qSleep(5);
      }
      form.Close();
    }
    --depth;
  };
  app_.Run();
  EXPECT_EQ(inner_ticks, 3);
  EXPECT_EQ(max_depth, 2);
  EXPECT_TRUE(app_.terminated());
  EXPECT_EQ(depth, 0);
}

// A modal message box keeps the timers going, and a tick during it runs the handler inside the
// one that showed the box. The box shows the caption, text and icon of its kind, with one OK.
TEST_F(QtLoopTest, MessageBoxesOfEachKindAreModalWhileTicksGoOn) {
  struct Case {
    MessageKind kind;
    QMessageBox::Icon icon;
  };
  for (const Case& c : {Case{MessageKind::kError, QMessageBox::Critical},
                        Case{MessageKind::kWarning, QMessageBox::Warning},
                        Case{MessageKind::kPlain, QMessageBox::NoIcon}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Application app(MakeQtBackend());  // Run ends an application for good: one each
    auto& form = app.CreateForm<TimerForm>();
    int ticks_during_box = 0;
    bool box_open = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    form.Timer1.on_timer = [&](Timer&) {
      if (box_open) {
        if (++ticks_during_box == 3) {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          ASSERT_NE(box, nullptr);
          title = box->windowTitle();
          text = box->text();
          icon = box->icon();
          buttons = static_cast<int>(box->buttons().size());
          box->button(QMessageBox::Ok)->click();
        }
        return;
      }
      box_open = true;
      app.MessageBox(c.kind, "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞが存在しません", "TARVO Control");
      box_open = false;
      form.Close();
    };
    app.Run();
    EXPECT_EQ(ticks_during_box, 3);
    EXPECT_EQ(title, "TARVO Control");
    EXPECT_EQ(text, "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞが存在しません");
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, 1);
  }
}

TEST_F(QtLoopTest, AnErrorInAHandlerIsShownWithTheTitleAndTheLoopGoesOn) {
  auto& form = app_.CreateForm<TimerForm>();
  int ticks = 0;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  form.Timer1.on_timer = [&](Timer&) {
    if (++ticks == 1) throw std::runtime_error("Cannot write tarvo.ini");
    form.Close();
  };
  app_.Run();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(title, "Qt Test");
  EXPECT_EQ(text, "Cannot write tarvo.ini");
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(QtLoopTest, WaitDeliversTicksForAboutTheTimeAsked) {
  auto& form = app_.CreateForm<TimerForm>();
  int ticks = 0;
  form.Timer1.on_timer = [&](Timer&) { ++ticks; };
  QElapsedTimer clock;
  clock.start();
  app_.Wait(300);
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_GE(ticks, 3);
  // A disabled timer stays quiet.
  form.Timer1.SetEnabled(false);
  const int before = ticks;
  app_.Wait(100);
  EXPECT_EQ(ticks, before);
}

class DialogForm : public Form {
 public:
  explicit DialogForm(Application& app) : Form(app, "TBFolder") {
    SetCaption("Back Up Folder");
    SetBorderStyle(BorderStyle::kDialog);
    SetPositionKind(FormPosition::kScreenCenter);
    SetClientSize(354, 367);
    OkB.SetBounds(146, 339, 75, 25);
    OkB.SetCaption("Ok");
    OkB.SetModalResult(ModalResult::kOk);
    Edit1.SetBounds(12, 8, 337, 23);
  }
  Button OkB{this, "OkB"};
  Edit Edit1{this, "Edit1"};
};

TEST_F(QtLoopTest, ModalFormsEndByButtonOrCloseBoxAndCanRefuse) {
  auto& main = app_.CreateForm<TimerForm>();
  main.Timer1.SetEnabled(false);
  auto& dialog = app_.CreateForm<DialogForm>();
  dialog.Hide();

  WhenModal([&](QWidget* modal) {
    EXPECT_EQ(modal, WidgetOf(dialog));
    EXPECT_EQ(modal->windowTitle(), "Back Up Folder");
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(modal->geometry().center().x() - screen.center().x()), 2);
    Widget<QPushButton>(dialog.OkB)->click();
  });
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kOk);
  EXPECT_TRUE(WidgetOf(dialog)->isHidden());

  WhenModal([](QWidget* modal) { modal->close(); });  // the close box
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kCancel);

  // A close query that refuses once keeps the dialog up until it is asked again.
  int queries = 0;
  dialog.on_close_query = [&](Control&, bool& can_close) { can_close = ++queries > 1; };
  WhenModal([&](QWidget*) {
    Widget<QPushButton>(dialog.OkB)->click();
    WhenModal([&](QWidget*) { Widget<QPushButton>(dialog.OkB)->click(); });
  });
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kOk);
  EXPECT_EQ(queries, 2);
}

TEST_F(QtLoopTest, OpenDialogReturnsTheChosenFilesInFull) {
  tarvo::testing::TempDir dir;
  const std::string a = dir.WriteFile("a.txt", "a");
  const std::string b = dir.WriteFile("SYSTEM", "no dot in the name");
  auto& form = app_.CreateForm<TimerForm>();
  form.Timer1.SetEnabled(false);

  OpenDialog dialog(app_);
  dialog.filter = "ALL files (*.*)|*.*";
  dialog.allow_multi_select = true;
  dialog.file_name = a;
  QStringList filters;
  QString preset;
  WhenModal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    filters = files->nameFilters();
    preset = files->findChild<QLineEdit*>("fileNameEdit")->text();
    EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
    files->selectFile("\"a.txt\" \"SYSTEM\"");
    static_cast<QDialog*>(files)->accept();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(filters, QStringList{"ALL files (*.*) (*)"});
  EXPECT_EQ(preset, "a.txt");
  std::vector<std::string> chosen = dialog.files();
  std::sort(chosen.begin(), chosen.end());
  std::vector<std::string> expected{a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(chosen, expected);

  WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  EXPECT_FALSE(dialog.Execute());
}

class DropForm : public Form {
 public:
  explicit DropForm(Application& app) : Form(app, "MainF") {
    SetClientSize(200, 100);
    on_drop_files = [this](const std::vector<std::string>& paths) { drops.push_back(paths); };
  }
  std::vector<std::vector<std::string>> drops;
};

void DropUrls(QWidget* window, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
}

TEST_F(QtTest, FilesDroppedFromTheFileManagerArriveAsLocalPaths) {
  auto& form = app_.CreateForm<DropForm>();
  QWidget* window = WidgetOf(form);
  const QList<QUrl> urls{QUrl("file:///tmp/a%20b.txt"), QUrl("https://example.org/x"),
                         QUrl::fromLocalFile("/etc/日本語")};
  DropUrls(window, urls);
  EXPECT_TRUE(form.drops.empty()) << "a form that does not accept files takes none";
  form.SetAcceptFiles(true);
  EXPECT_TRUE(window->acceptDrops());
  DropUrls(window, urls);
  ASSERT_EQ(form.drops.size(), 1u);
  EXPECT_EQ(form.drops[0], (std::vector<std::string>{"/tmp/a b.txt", "/etc/日本語"}));
}

class BarForm : public Form {
 public:
  explicit BarForm(Application& app) : Form(app, "MainF") {
    SetBorderStyle(BorderStyle::kNone);
    SetClientSize(500, 40);
    SetColor(kBlack);
  }
};

TEST_F(QtTest, TheRunnersBarIsAFramelessToolWindowInItsColour) {
  app_.SetToolWindow(true);
  auto& form = app_.CreateForm<BarForm>();
  form.SetBounds(262, 364, 120, 40);
  QWidget* window = WidgetOf(form);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->windowType(), Qt::Tool);
  EXPECT_EQ(window->geometry(), QRect(262, 364, 120, 40));
  EXPECT_EQ(window->grab().toImage().pixelColor(60, 20), QColor(0, 0, 0));
  form.SendToBack();
  form.BringToFront();
  EXPECT_TRUE(window->isVisible());
  form.SetColor(kWhite);
  EXPECT_EQ(window->grab().toImage().pixelColor(60, 20), QColor(255, 255, 255));
  EXPECT_EQ(app_.ScreenSize().width, QGuiApplication::primaryScreen()->geometry().width());
}

// ---- conversions and the choice of backend ------------------------------------------------------

TEST(QtConvertTest, DialogFiltersBecomeQtNameFilters) {
  struct Case {
    std::string filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"ALL files (*.*)|*.*", {"ALL files (*.*) (*)"}},
      {"Text|*.txt;*.ini|All|*.*", {"Text (*.txt *.ini)", "All (*)"}},
      {"Odd|", {"Odd (*)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ToNameFilters(c.filter), c.expected) << c.filter;
}

// Sets environment variables for one scope and puts the old values back.
class EnvScope {
 public:
  void Set(const char* name, const char* value) {
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    for (auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(QtConvertTest, ADisplayIsThereOnlyWhenQtCanReachOne) {
  struct Case {
    const char *platform, *wayland, *display;
    bool expected;
  };
  const Case cases[] = {
      {"offscreen", nullptr, nullptr, true},
      {nullptr, nullptr, nullptr, false},
      {nullptr, "wayland-0", nullptr, true},
      {nullptr, nullptr, ":4711", false},  // a local display whose server is not running
      {nullptr, nullptr, "remote:0", true},
      {"", nullptr, "", false},
  };
  for (const Case& c : cases) {
    EnvScope env;
    env.Set("QT_QPA_PLATFORM", c.platform);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    env.Set("DISPLAY", c.display);
    EXPECT_EQ(QtDisplayAvailable(), c.expected)
        << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
  }
}

TEST(QtDefaultBackendTest, QtWithADisplayHeadlessOtherwiseOrWhenAsked) {
  {
    EnvScope env;
    env.Set("TARVO_UI", nullptr);
    auto backend = MakeDefaultBackend();
    EXPECT_NE(dynamic_cast<QtBackend*>(backend.get()), nullptr);
  }
  {
    EnvScope env;
    env.Set("TARVO_UI", "headless");
    auto backend = MakeDefaultBackend();
    EXPECT_NE(dynamic_cast<HeadlessBackend*>(backend.get()), nullptr);
  }
  {
    EnvScope env;
    env.Set("QT_QPA_PLATFORM", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("DISPLAY", nullptr);
    auto backend = MakeDefaultBackend();
    EXPECT_NE(dynamic_cast<HeadlessBackend*>(backend.get()), nullptr);
  }
}

}  // namespace
}  // namespace tarvo::ui
