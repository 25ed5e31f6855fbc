// What only the Qt backend has: how its modal dialogs, file dialog and drops look to Qt, the
// runner's window kind, the conversions and the choice of backend. What every backend does is
// in QtContract_test.cpp.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <map>
#include <optional>

#include "tests/support/TestSupport.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/qt/QtConvert.h"
#include "ui/testing/QtTestSupport.h"

namespace tarvo::ui {
namespace {

using testing::DropUrls;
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

// How a modal dialog shows on Qt (how it ends is in QtContract_test.cpp): centred on the screen,
// captioned, the window Qt runs modally.
TEST_F(QtLoopTest, AModalDialogShowsCentredWithItsCaption) {
  auto& main = app_.CreateForm<TimerForm>();
  main.Timer1.SetEnabled(false);
  auto& dialog = app_.CreateForm<DialogForm>();
  dialog.Hide();

  WhenModal([&](QWidget* modal) {
    EXPECT_EQ(modal, WidgetOf(dialog));
    EXPECT_EQ(modal->windowTitle(), "Back Up Folder");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(modal->geometry().center().x() - screen.center().x()), 2);
    Widget<QPushButton>(dialog.OkB)->click();
  });
  EXPECT_EQ(dialog.ShowModal(), ModalResult::kOk);
  EXPECT_TRUE(WidgetOf(dialog)->isHidden());
}

// Qt's side of the file-open dialog (what it returns is in QtContract_test.cpp): the filter
// "*.*" lists every file, names without a dot too, and the dialog starts with the previous choice.
TEST_F(QtLoopTest, OpenDialogListsEveryFileAndStartsWithThePreviousChoice) {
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
    files->selectFile("SYSTEM");
    static_cast<QDialog*>(files)->accept();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(filters, QStringList{"ALL files (*.*) (*)"});
  EXPECT_EQ(preset, "a.txt");
  EXPECT_EQ(dialog.files(), std::vector<std::string>{b});
}

class DropForm : public Form {
 public:
  explicit DropForm(Application& app) : Form(app, "MainF") {
    SetClientSize(200, 100);
    on_drop_files = [this](const std::vector<std::string>& paths) { drops.push_back(paths); };
  }
  std::vector<std::vector<std::string>> drops;
};

// A drop from the file manager may carry addresses that are no local files: only the local
// files arrive (a drop with none is refused).
TEST_F(QtTest, OnlyTheLocalFilesOfADropArrive) {
  auto& form = app_.CreateForm<DropForm>();
  form.SetAcceptFiles(true);
  QWidget* window = WidgetOf(form);
  EXPECT_TRUE(window->acceptDrops());
  DropUrls(window, {QUrl("https://example.org/x")});
  EXPECT_TRUE(form.drops.empty());
  DropUrls(window, {QUrl("file:///tmp/a%20b.txt"), QUrl("https://example.org/x"),
                    QUrl::fromLocalFile("/etc/日本語")});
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
