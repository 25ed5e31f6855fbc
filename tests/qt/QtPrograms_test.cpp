// End to end on a real X display (Xvfb in the test command): the built TARVO and TarvoCTR run on
// the Qt backend as a user meets them. The runner's bar is checked on the screen itself (the
// white idle box, the black counting bar), TarvoCTR is closed by a click on its button and must
// leave the first start's defaults in tarvo.ini, and the autostart entry that the settings
// window's Startup button writes must start the runner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "control/MainFM.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "ui/Application.h"
#include "ui/qt/QtBackend.h"
#include "ui/qt/QtConvert.h"
#include "ui/qt/QtPeers.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::ReadFile;
using testing::TempDir;

// What xdotool prints for `args`, without the final line break.
std::string Xdotool(const std::vector<std::string>& args) {
  std::string out = testing::RunProgram("xdotool", args).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The value of `name` in the "NAME=value" lines of `text`, or an empty string.
std::string ShellVariable(const std::string& text, const std::string& name) {
  const std::string lines = "\n" + text + "\n";
  const size_t at = lines.find("\n" + name + "=");
  if (at == std::string::npos) return "";
  const size_t value = at + name.size() + 2;
  return lines.substr(value, lines.find('\n', value) - value);
}

bool IsColor(QColor c, int r, int g, int b) {
  return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40;
}

// How many pixels of `area` on the screen satisfy `test`.
int CountPixels(const QImage& screen, QRect area, const std::function<bool(QColor)>& test) {
  int n = 0;
  area = area.intersected(screen.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += test(screen.pixelColor(x, y)) ? 1 : 0;
  }
  return n;
}

class QtPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0' || !ui::QtDisplayAvailable()) {
      GTEST_SKIP() << "no X display (the test command starts Xvfb)";
    }
    // The programs go to the X display; this process looks at the same screen.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("TARVO_UI");
    static std::string runtime, config;
    runtime = "XDG_RUNTIME_DIR=" + runtime_.path();
    config = "XDG_CONFIG_HOME=" + config_.path();
    putenv(runtime.data());
    putenv(config.data());
    backend_ = ui::MakeQtBackend();  // makes this process's QApplication on the display
    backup_ = Folder("bak");
  }

  std::string In(const std::string& folder, const std::string& name) const {
    return folder + "/" + name;
  }
  std::string Folder(const std::string& name) {
    fs::create_directories(In(work_.path(), name));
    return In(work_.path(), name);
  }
  void Install(const std::string& name) {
    fs::copy_file(In(testing::BinDir(), name), In(program_.path(), name));
  }
  void WriteIni(const std::vector<std::string>& files, int delay, int schedule,
                const std::vector<std::string>& more = {}) {
    std::string text = "[FILES]\r\nNumber=" + std::to_string(files.size()) + "\r\n";
    for (size_t i = 0; i < files.size(); ++i) {
      text += "Number_" + std::to_string(i + 1) + "=" + files[i] + "\r\n";
    }
    text += "[BACKUP]\r\nPATH=" + backup_ + "\r\n[Option]\r\nOption1=" + std::to_string(schedule) +
            "\r\nDelay=" + std::to_string(delay) + "\r\nShowInfo=1\r\n[Form]\r\nLocation=0\r\n";
    for (const std::string& line : more) text += line + "\r\n";
    program_.WriteFile("tarvo.ini", text);
  }
  std::string IniValue(const std::string& section, const std::string& key) const {
    return IniFile(In(program_.path(), "tarvo.ini")).ReadString(section, key, "<missing>");
  }
  QImage Screen() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
  // Where the runner puts a bar of `width` x 40 when it is centred.
  QRect CentredBar(int width) const {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    return QRect((screen.width() - width) / 2, (screen.height() - 40) / 2, width, 40);
  }
  // Polls the screen until `seen` holds for it; false after `timeout`.
  bool WaitForScreen(const std::function<bool(const QImage&)>& seen,
                     std::chrono::milliseconds timeout) const {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (seen(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  TempDir program_, work_, runtime_, config_;
  std::string backup_;
  std::unique_ptr<ui::Backend> backend_;
};

TEST_F(QtPrograms, RunnerWithNothingDueShowsItsWhiteBoxAboutASecondAndEnds) {
  Install("TARVO");
  const std::string a = work_.WriteFile("a.txt", "alpha");
  const platform::Date today = platform::LocalDate();
  WriteIni({a}, 0, 2,
           {"[DATE]", "Year=" + std::to_string(today.year), "Month=" + std::to_string(today.month),
            "Day=" + std::to_string(today.day)});
  const QRect box = CentredBar(120);
  const auto start = Clock::now();
  ChildProcess runner(In(program_.path(), "TARVO"), {});
  // White box with the name in blue letters, 120 x 40 in the middle of the screen.
  EXPECT_TRUE(WaitForScreen(
      [&](const QImage& s) {
        return CountPixels(s, box, [](QColor c) { return IsColor(c, 255, 255, 255); }) > 2000 &&
               CountPixels(s, box, [](QColor c) { return IsColor(c, 0, 0, 255); }) > 100;
      },
      std::chrono::milliseconds(3000)));
  EXPECT_EQ(runner.Wait(), 3);  // nothing was due
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::milliseconds(8000));
  if (platform::LocalDate().day == today.day) {
    EXPECT_FALSE(testing::PathExists(In(backup_, "a.txt")));
  }
}

TEST_F(QtPrograms, RunnerCountsDownOnItsBlackBarThenCopiesAndEnds) {
  Install("TARVO");
  const std::string a = work_.WriteFile("a.txt", "alpha");
  const std::string b = work_.WriteFile("b.txt", "beta");
  WriteIni({a, b}, 3, 1);
  const QRect bar = CentredBar(500);
  const auto start = Clock::now();
  ChildProcess runner(In(program_.path(), "TARVO"), {});
  // The black 500-pixel bar: the cyan name on the left, the white status text right of it.
  EXPECT_TRUE(WaitForScreen(
      [&](const QImage& s) {
        const QRect name(bar.left(), bar.top(), 120, 40);
        const QRect status(bar.left() + 128, bar.top(), 372, 40);
        return CountPixels(s, bar, [](QColor c) { return IsColor(c, 0, 0, 0); }) > 12000 &&
               CountPixels(s, name, [](QColor c) { return IsColor(c, 0, 255, 255); }) > 100 &&
               CountPixels(s, status, [](QColor c) { return c.lightness() > 200; }) > 50;
      },
      std::chrono::milliseconds(3000)));
  EXPECT_FALSE(testing::PathExists(In(backup_, "a.txt"))) << "copied before the delay ran out";
  EXPECT_EQ(runner.Wait(), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(3500));
  EXPECT_EQ(ReadFile(In(backup_, "a.txt")), "alpha");
  EXPECT_EQ(ReadFile(In(backup_, "b.txt")), "beta");
  EXPECT_EQ(IniValue("Version", "TARVO_EXE"), "0.1.2");
  EXPECT_NE(IniValue("DATE", "Year"), "<missing>");
}

// The heights of the windows captioned "TARVO" that show on the display now, as the window
// system sees them (xdotool); empty without xdotool.
std::vector<int> ShownTarvoWindowHeights() {
  std::vector<int> heights;
  testing::ChildOptions capture;
  capture.capture_output = true;
  ChildProcess search("xdotool", {"search", "--onlyvisible", "--name", "^TARVO$"}, capture);
  search.Wait();
  std::istringstream ids(search.Output());
  for (std::string id; std::getline(ids, id);) {
    ChildProcess geometry("xdotool", {"getwindowgeometry", "--shell", id}, capture);
    geometry.Wait();
    const std::string& shell = geometry.Output();
    const size_t at = shell.find("HEIGHT=");
    if (at != std::string::npos) heights.push_back(std::stoi(shell.substr(at + 7)));
  }
  return heights;
}

// A run that ends in a notice: while the notice shows, the bar (40 pixels high) is out of
// sight, not left half covered behind the box; Return dismisses the notice and the run ends.
TEST_F(QtPrograms, RunnerHidesItsBarWhileItsNoticeShows) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
  Install("TARVO");
  const std::string a = work_.WriteFile("a.txt", "alpha");
  WriteIni({a, In(work_.path(), "gone.txt")}, 0, 1);
  ChildProcess runner(In(program_.path(), "TARVO"), {});
  std::vector<int> heights;
  bool bar_seen = false;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    heights = ShownTarvoWindowHeights();
    bar_seen = bar_seen || std::count(heights.begin(), heights.end(), 40) > 0;
    if (std::any_of(heights.begin(), heights.end(), [](int h) { return h > 40; })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(bar_seen) << "the bar never showed";
  ASSERT_EQ(heights.size(), 1u) << "the notice and the bar both show, or no notice";
  EXPECT_GT(heights[0], 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ShownTarvoWindowHeights(), heights) << "the bar came back behind the notice";
  ChildProcess key("xdotool", {"search", "--onlyvisible", "--name", "^TARVO$", "key", "--window",
                               "%1", "Return"});
  key.Wait();
  EXPECT_EQ(runner.Wait(), 2);  // some files were not backed up
  EXPECT_EQ(ReadFile(In(backup_, "a.txt")), "alpha");
}

TEST_F(QtPrograms, SettingsProgramsFirstStartAndCloseWriteTheDefaults) {
  Install("TarvoCTR");
  ChildProcess ctr(In(program_.path(), "TarvoCTR"), {});
  const std::string window =
      Xdotool({"search", "--sync", "--limit", "1", "--name", "^TARVO Control$"});
  ASSERT_FALSE(window.empty()) << "no window \"TARVO Control\"";
  // The window is the client area of 492 x 338 under its menu bar; EndB lies at 208, 304, 79 x 25.
  const int height =
      std::atoi(ShellVariable(Xdotool({"getwindowgeometry", "--shell", window}), "HEIGHT").c_str());
  const int menu = height - 338;
  EXPECT_GT(menu, 10) << "height " << height;
  Xdotool({"mousemove", "--window", window, "247", std::to_string(menu + 316), "click", "1"});
  EXPECT_EQ(ctr.Wait(), 0);

  const std::string program_folder = program_.path();
  EXPECT_EQ(IniValue("BACKUP", "PATH"), program_folder);
  EXPECT_EQ(IniValue("BACKUP", "FileName"), "TARVO");
  const int count = std::atoi(IniValue("FILES", "Number").c_str());
  for (int i = 1; i <= count; ++i) {
    EXPECT_TRUE(platform::FileExists(IniValue("FILES", "Number_" + std::to_string(i)))) << i;
  }
  const std::pair<const char*, const char*> expected[] = {
      {"Option1", "2"}, {"LZH", "0"}, {"Attribute", "0"}, {"Japanese", "0"},
      {"Delay", "0"},   {"SFX", "0"}, {"MAX", "7"},       {"ShowInfo", "0"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(IniValue("Option", key), value) << key;
  EXPECT_EQ(IniValue("Form", "Location"), "0");
  EXPECT_EQ(IniValue("Version", "TARVO_CTR"), "0.1.2");
  EXPECT_EQ(IniValue("Version", "TARVO_EXE"), "");
}

// The settings window on Qt in this process, as the user clicks its Startup button.
TEST_F(QtPrograms, TheStartupButtonsAutostartEntryStartsTheRunner) {
  Install("TARVO");
  control::ControlEnvironment env = control::ControlEnvironment::FromPlatform();
  env.program_folder = program_.path() + "/";
  ui::Application app(ui::MakeQtBackend());
  app.SetTitle("TARVO Control");
  auto& ctr = app.CreateForm<control::TMainF>(env);
  auto* button =
      dynamic_cast<QPushButton*>(dynamic_cast<ui::QtWidgetPeer*>(ctr.STSet.peer())->widget());
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_FALSE(ctr.STSet.visible());
  EXPECT_TRUE(button->isHidden());

  const std::string entry = ReadFile(In(In(config_.path(), "autostart"), "TARVO.desktop"));
  const std::string runner = In(program_.path(), "TARVO");
  EXPECT_NE(entry.find("\nExec=\"" + runner + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath=" + program_.path() + "\n"), std::string::npos) << entry;

  // What the desktop does at log-on: run the Exec line (one quoted program, no arguments).
  const size_t exec = entry.find("\nExec=") + 6;
  std::string command = entry.substr(exec, entry.find('\n', exec) - exec);
  ASSERT_GE(command.size(), 2u);
  command = command.substr(1, command.size() - 2);
  const std::string a = work_.WriteFile("a.txt", "alpha");
  WriteIni({a}, 0, 1);
  EXPECT_EQ(ChildProcess(command, {}).Wait(), 0);
  EXPECT_EQ(ReadFile(In(backup_, "a.txt")), "alpha");
}

}  // namespace
}  // namespace tarvo
