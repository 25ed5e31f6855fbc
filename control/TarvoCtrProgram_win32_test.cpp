// The built program under Windows (wine here): a first start with no settings file, closed at
// once with the close box, writes the first-start defaults; the log-off question, sent to its
// window as Windows sends it, is refused while the backup folder is wrong and, when it passes,
// the settings are saved as the session ends. The program is copied into a folder
// of its own, since it keeps its settings beside itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "control/FirstStartDefaults_testing.h"
#include "platform/win32/WideText.h"
#include "settings/IniFile.h"
#include "tests/support/TestSupport.h"

namespace {

using tarvo::platform::win32::Widen;

struct Search {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  if (pid == search->process_id && IsWindowVisible(window) &&
      std::wstring(title) == L"TARVO Control") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The program copied into a folder of its own and started there, until its window shows.
class RunningProgram {
 public:
  explicit RunningProgram(const tarvo::testing::TempDir& folder) {
    const std::string exe = folder.Join("TarvoCTR.exe");
    std::filesystem::copy_file(Widen(tarvo::testing::BinDir() + "\\TarvoCTR.exe"), Widen(exe),
                               std::filesystem::copy_options::overwrite_existing);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring command = L"\"" + Widen(exe) + L"\"";
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              Widen(folder.path()).c_str(), &startup, &process_);
    Search search{process_.dwProcessId, nullptr};
    for (int i = 0; started_ && i < 300 && search.found == nullptr; ++i) {
      Sleep(100);
      EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    }
    window_ = search.found;
  }
  ~RunningProgram() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  HWND window() const { return window_; }
  DWORD id() const { return process_.dwProcessId; }
  // True when the program ended within `ms`.
  bool Ended(DWORD ms) const { return WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0; }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// A message box (dialog class "#32770") of process `pid`, or nullptr.
HWND FindMessageBoxOf(DWORD pid) {
  struct Find {
    DWORD pid;
    HWND found;
  } find{pid, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Find*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t cls[16] = {};
        GetClassNameW(window, cls, 16);
        if (owner == f->pid && IsWindowVisible(window) && std::wstring(cls) == L"#32770") {
          f->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// Asks the program's window whether the session may end, as Windows does at log-off, answering
// the warnings it shows meanwhile with OK; returns the answer and counts the warnings.
LRESULT AskEndSession(const RunningProgram& program, int& warnings) {
  LRESULT answer = -1;
  std::thread ask([&] {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(program.window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                            60000, &result) != 0) {
      answer = static_cast<LRESULT>(result);
    }
  });
  warnings = 0;
  for (int i = 0; i < 600 && answer == -1; ++i) {
    Sleep(50);
    if (HWND box = FindMessageBoxOf(program.id())) {
      ++warnings;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      for (int j = 0; j < 100 && IsWindow(box) && IsWindowVisible(box); ++j) Sleep(20);
    }
  }
  ask.join();
  return answer;
}

TEST(TarvoCtrProgram, ALogOffIsRefusedWithTheWindowsDirectoryAsBackupFolder) {
  tarvo::testing::TempDir folder;
  const std::string listed = folder.WriteFile("data\\a.txt", "alpha");
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::string windows_dir;
  for (const wchar_t* c = windows; *c != 0; ++c) windows_dir += static_cast<char>(*c);
  const std::string settings =
      "[FILES]\r\nNumber=1\r\nNumber_1=" + listed + "\r\n[BACKUP]\r\nPATH=" + windows_dir + "\r\n";
  const std::string ini = folder.WriteFile("tarvo.ini", settings);

  RunningProgram program(folder);
  ASSERT_NE(program.window(), nullptr) << "no window \"TARVO Control\"";
  int warnings = 0;
  EXPECT_EQ(AskEndSession(program, warnings), FALSE);
  EXPECT_EQ(warnings, 1);
  EXPECT_FALSE(program.Ended(500)) << "a refused log-off ended the program";
  EXPECT_EQ(tarvo::testing::ReadFile(ini), settings);
}

TEST(TarvoCtrProgram, ALogOffThatPassesEndsTheProgramWithoutWriting) {
  tarvo::testing::TempDir folder;
  const std::string listed = folder.WriteFile("data\\a.txt", "alpha");
  std::filesystem::create_directories(Widen(folder.Join("backup")));
  const std::string settings = "[FILES]\r\nNumber=1\r\nNumber_1=" + listed +
                               "\r\n[BACKUP]\r\nPATH=" + folder.Join("backup") + "\r\n";
  const std::string ini = folder.WriteFile("tarvo.ini", settings);

  RunningProgram program(folder);
  ASSERT_NE(program.window(), nullptr) << "no window \"TARVO Control\"";
  int warnings = 0;
  EXPECT_EQ(AskEndSession(program, warnings), TRUE);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(tarvo::testing::ReadFile(ini), settings) << "written before the session ended";

  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(program.window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                      &ignored);
  EXPECT_TRUE(program.Ended(30000)) << "the program goes on after the session ended";
  EXPECT_EQ(tarvo::testing::ReadFile(ini), settings) << "written when the session ended";
}

TEST(TarvoCtrProgram, FirstStartClosedAtOnceWritesTheDefaults) {
  tarvo::testing::TempDir folder;
  const std::string exe = folder.Join("TarvoCTR.exe");
  std::filesystem::copy_file(Widen(tarvo::testing::BinDir() + "\\TarvoCTR.exe"), Widen(exe));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Widen(exe) + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             Widen(folder.path()).c_str(), &startup, &process));

  Search search{process.dwProcessId, nullptr};
  for (int i = 0; i < 300 && search.found == nullptr; ++i) {
    Sleep(100);
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
  }
  EXPECT_NE(search.found, nullptr) << "no window \"TARVO Control\"";
  if (search.found != nullptr) PostMessageW(search.found, WM_CLOSE, 0, 0);
  const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the program did not end after its window was closed";

  tarvo::control::ExpectFirstStartDefaults(folder.path());
}

}  // namespace
