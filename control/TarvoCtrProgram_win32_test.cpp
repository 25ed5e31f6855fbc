// The built program under Windows (wine here): a first start with no settings file, closed at
// once with the close box, writes the first-start defaults. The program is copied into a folder
// of its own, since it keeps its settings beside itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/FirstStartDefaults_testing.h"
#include "tests/support/TestSupport.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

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

TEST(TarvoCtrProgram, FirstStartClosedAtOnceWritesTheDefaults) {
  tarvo::testing::TempDir folder;
  const std::string exe = folder.Join("TarvoCTR.exe");
  std::filesystem::copy_file(Wide(tarvo::testing::BinDir() + "\\TarvoCTR.exe"), Wide(exe));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Wide(exe) + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             Wide(folder.path()).c_str(), &startup, &process));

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
