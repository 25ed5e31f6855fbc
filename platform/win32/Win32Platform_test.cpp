// Tests of what the Win32 implementation adds to the shared contract, against the real Win32
// behaviour that wine gives.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/WideText.h"
#include "tests/support/TestSupport.h"

namespace tarvo::platform {
namespace {

using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;
using win32::Narrow;
using win32::Widen;

TEST(Win32PathsTest, ColonEndsTheFolderPart) {
  EXPECT_EQ(FileNamePart("C:file.txt"), "file.txt");
  EXPECT_EQ(FolderPart("C:file.txt"), "C:");
  EXPECT_EQ(FileNamePart("C:\\Windows\\WIN.INI"), "WIN.INI");
  EXPECT_EQ(FolderPart("C:\\Windows\\WIN.INI"), "C:\\Windows\\");
  EXPECT_EQ(ResolveNameIgnoringCase("C:\\x\\", "Tarvo.ini"), "C:\\x\\Tarvo.ini");
}

TEST(Win32FilesTest, AttributeBitsRoundTrip) {
  // Wine reports the archive bit on every file whatever was set, so only the other three are
  // checked both ways; Windows keeps all four.
  constexpr uint32_t kKept = kAttrReadOnly | kAttrHidden | kAttrSystem;
  TempDir dir;
  const std::string file = dir.WriteFile("f", "x");
  ASSERT_TRUE(SetAttributes(file, kBackupAttributeMask));
  EXPECT_EQ(*GetAttributes(file) & kBackupAttributeMask, kBackupAttributeMask);
  ASSERT_TRUE(SetAttributes(file, kAttrHidden));
  EXPECT_EQ(*GetAttributes(file) & kKept, static_cast<uint32_t>(kAttrHidden));
  ASSERT_TRUE(SetAttributes(file, kAttrSystem | kAttrReadOnly));
  EXPECT_EQ(*GetAttributes(file) & kKept, static_cast<uint32_t>(kAttrSystem | kAttrReadOnly));
  ASSERT_TRUE(SetAttributes(file, 0));
  EXPECT_EQ(*GetAttributes(file) & kKept, 0u);
}

TEST(Win32FilesTest, FileOpenWithoutSharingIsInUse) {
  TempDir dir;
  const std::string file = dir.WriteFile("f", "x");
  HANDLE holder = CreateFileW(Widen(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FileInUse(file));
  CloseHandle(holder);
  EXPECT_FALSE(FileInUse(file));
}

TEST(Win32InstanceLockTest, ANameTakenByAnotherKindOfObjectIsReportedNotHeld) {
  // Someone made an object of that name that is no mutex: no runner holds the lock, and none
  // can take it; the runner must say so rather than end as if another one were at work.
  const std::wstring name = L"TarvoTestSquatted" + std::to_wstring(GetTickCount64());
  HANDLE squatter = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(squatter, nullptr);
  const auto result = InstanceLock::Acquire(Narrow(name));
  EXPECT_EQ(result.outcome, InstanceLock::Outcome::kUnavailable);
  EXPECT_EQ(result.lock, nullptr);
  EXPECT_NE(result.reason.find("cannot create the mutex"), std::string::npos) << result.reason;
  CloseHandle(squatter);
  EXPECT_EQ(InstanceLock::Acquire(Narrow(name)).outcome, InstanceLock::Outcome::kTaken);
}

TEST(Win32LibraryTest, TheProgramFolderThenTheSystemFolder) {
  EXPECT_EQ(LibraryFolders(), (std::vector<std::string>{ProgramFolder(), SystemDirectory()}));
}

TEST(Win32EncodingTest, AnsiCodePageRoundTrips) {
  // "Programme" with an e acute and a yen sign: both exist in the usual ANSI code pages.
  const std::string utf8 = "Caf\xC3\xA9 \xC2\xA5";
  const std::string ansi = Utf8ToAnsi(utf8);
  EXPECT_EQ(AnsiToUtf8(ansi), utf8);
  if (GetACP() == 1252) {
    EXPECT_EQ(ansi, "Caf\xE9 \xA5");
  }
  EXPECT_EQ(Narrow(Widen(utf8)), utf8);
}

TEST(Win32SystemTest, FoldersAndDefaultFiles) {
  wchar_t buffer[MAX_PATH];
  GetWindowsDirectoryW(buffer, MAX_PATH);
  const std::string windows = Narrow(buffer);
  EXPECT_EQ(WindowsDirectory(), windows);
  GetSystemDirectoryW(buffer, MAX_PATH);
  EXPECT_EQ(SystemDirectory(), Narrow(buffer));
  const std::string root = windows.substr(0, 3);
  const std::vector<std::string> expected = {windows + "\\SYSTEM.DAT", windows + "\\USER.DAT",
                                             windows + "\\WIN.INI",    windows + "\\SYSTEM.INI",
                                             root + "AUTOEXEC.BAT",    root + "CONFIG.SYS"};
  EXPECT_EQ(DefaultBackupFiles(), expected);
  EXPECT_EQ(ArchiverLibraryName(), "UNLHA32.DLL");
  EXPECT_EQ(StartupLinkName(), "TARVO.lnk");
}

TEST(Win32SystemTest, StartupFolderIsTheShellsStartupFolder) {
  wchar_t buffer[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, 0, buffer)));
  EXPECT_EQ(StartupFolderPath(), Narrow(buffer));
}

// What the shell link object reads back from a link file.
struct LinkParts {
  std::string target, description, working_dir;
};

LinkParts ReadLink(const std::string& link_path) {
  LinkParts parts;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(Widen(link_path).c_str(), STGM_READ))) {
        wchar_t buffer[1024] = {};
        if (SUCCEEDED(link->GetPath(buffer, 1024, nullptr, SLGP_RAWPATH)))
          parts.target = Narrow(buffer);
        buffer[0] = 0;
        if (SUCCEEDED(link->GetDescription(buffer, 1024))) parts.description = Narrow(buffer);
        buffer[0] = 0;
        if (SUCCEEDED(link->GetWorkingDirectory(buffer, 1024))) parts.working_dir = Narrow(buffer);
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return parts;
}

TEST(Win32ShellLinkTest, ShellLinkReadsBackTargetDescriptionAndWorkingFolder) {
  TempDir dir;
  const std::string target = dir.WriteFile("prog dir\\TARVO.exe", "MZ");
  const std::string link = dir.Join("TARVO.lnk");
  ASSERT_TRUE(MakeShellLink(target, link, "TARVO", dir.path()));
  const LinkParts parts = ReadLink(link);
  EXPECT_EQ(parts.target, target);
  EXPECT_EQ(parts.description, "TARVO");
  EXPECT_EQ(parts.working_dir, dir.path());

  ASSERT_TRUE(MakeShellLink(target, link, "again", ""));
  const LinkParts again = ReadLink(link);
  EXPECT_EQ(again.description, "again");
  EXPECT_EQ(again.working_dir, "");
}

// What the entry starts, as the settings program asks it at start: the target as stored, also
// when it no longer exists; nothing for a file that is no shell link.
TEST(Win32ShellLinkTest, TargetIsReadBackEvenWhenItIsGone) {
  TempDir dir;
  const std::string link = dir.Join("TARVO.lnk");
  const std::string target = dir.WriteFile("prog dir\\TARVO.exe", "MZ");
  ASSERT_TRUE(MakeShellLink(target, link, "TARVO", ""));
  EXPECT_EQ(ReadShellLinkTarget(link), target);
  const std::string gone = dir.Join("moved away\\TARVO.exe");
  ASSERT_TRUE(MakeShellLink(gone, link, "TARVO", ""));
  EXPECT_EQ(ReadShellLinkTarget(link), gone);

  dir.WriteFile("junk.lnk", "not a shell link");
  EXPECT_EQ(ReadShellLinkTarget(dir.Join("junk.lnk")), std::nullopt);
  EXPECT_EQ(ReadShellLinkTarget(dir.Join("none.lnk")), std::nullopt);
}

TEST(Win32ShellLinkTest, OverlongPartsAreRefusedNotCut) {
  TempDir dir;
  const std::string target = dir.WriteFile("TARVO.exe", "MZ");
  const std::string link = dir.Join("TARVO.lnk");
  const std::string too_long(kMaxLinkPartLength + 1, 'd');
  EXPECT_FALSE(MakeShellLink(target, link, too_long, ""));
  EXPECT_FALSE(MakeShellLink(target, link, "TARVO", "C:\\" + too_long));
  EXPECT_FALSE(MakeShellLink("C:\\" + too_long, link, "TARVO", ""));
  EXPECT_FALSE(FileExists(link));
}

// The help viewer's side of WinHelp: the viewer's window class receives each request as
// WM_COPYDATA holding the command and the help file's name. A window of that class in this test
// stands in for the viewer and records what it was sent.
struct HelpRequest {
  WORD command = 0;
  std::string file;
};
std::vector<HelpRequest> g_help_requests;

LRESULT CALLBACK FakeViewerProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
    const auto* bytes = static_cast<const unsigned char*>(copy->lpData);
    HelpRequest request;
    std::memcpy(&request.command, bytes + 2, sizeof(WORD));
    WORD name_offset = 0;
    std::memcpy(&name_offset, bytes + 12, sizeof(WORD));
    if (name_offset != 0 && name_offset < copy->cbData) {
      request.file = reinterpret_cast<const char*>(bytes + name_offset);
    }
    g_help_requests.push_back(request);
    return TRUE;
  }
  return DefWindowProcW(window, message, w, l);
}

TEST(Win32HelpTest, ContentsAndQuitReachTheHelpViewer) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = FakeViewerProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MS_WINHELP";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND viewer = CreateWindowW(L"MS_WINHELP", L"help", 0, 0, 0, 10, 10, nullptr, nullptr,
                              window_class.hInstance, nullptr);
  if (viewer == nullptr) {
    UnregisterClassW(L"MS_WINHELP", window_class.hInstance);
    GTEST_SKIP() << "no window can be made here (wine without a display)";
  }
  g_help_requests.clear();
  // Windows Help is asked only for a help file that is there.
  tarvo::testing::TempDir dir;
  const std::string help = dir.WriteFile("Tarvo.hlp", "help");
  EXPECT_TRUE(ShowHelpContents(help));
  QuitHelp(help);
  DestroyWindow(viewer);
  UnregisterClassW(L"MS_WINHELP", window_class.hInstance);
  ASSERT_EQ(g_help_requests.size(), 2u);
  EXPECT_EQ(g_help_requests[0].command, HELP_CONTENTS);
  EXPECT_EQ(g_help_requests[0].file, help);
  EXPECT_EQ(g_help_requests[1].command, HELP_QUIT);
}

TEST(Win32HelpTest, WithoutHelpFileOrDocumentNothingOpens) {
  // Neither "Tarvo.hlp" nor "Tarvo.html": the caller is told, so it can say where help lies.
  tarvo::testing::TempDir dir;
  EXPECT_FALSE(ShowHelpContents(dir.Join("Tarvo.hlp")));
  EXPECT_FALSE(ShowHelpContents(dir.Join(".hlp")));
}

}  // namespace
}  // namespace tarvo::platform

namespace tarvo::platform {

void* HoldAsWriter(const std::string& path) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void ReleaseWriter(void* held) {
  if (held != nullptr) CloseHandle(held);
}

namespace {

std::string ShortPath(const std::string& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetShortPathNameW(Widen(path).c_str(), buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? Narrow(std::wstring(buffer, n)) : std::string();
}

// Spellings of one file that Windows accepts: letter case, 8.3 short names, the "\\?\" prefix,
// and a share of the local machine where the system offers one.
TEST(Win32IdentityTest, SpellingsOfOneFileAreOneFile) {
  TempDir dir;
  const std::string bak = dir.Join("Backup Folder Long");
  const std::string file = dir.WriteFile("Backup Folder Long\\Precious File.txt", "x");
  const std::string short_bak = ShortPath(bak);
  ASSERT_FALSE(short_bak.empty());
  ASSERT_NE(short_bak, bak) << "no short name";
  struct Case {
    const char* name;
    std::string a, b;
  };
  const Case cases[] = {
      {"letter case", dir.Join("BACKUP FOLDER LONG\\precious file.TXT"), file},
      {"short name", ShortPath(file), file},
      {"short folder", short_bak + "\\Precious File.txt", file},
      {"\\\\?\\ prefix", "\\\\?\\" + file, file},
      {"forward slashes", dir.Join("Backup Folder Long/Precious File.txt"), file},
      {"missing, letter case", dir.Join("backup folder long\\NEW.txt"), bak + "\\new.TXT"},
      {"missing, short folder", short_bak + "\\new.txt", bak + "\\new.txt"},
      {"missing, \\\\?\\ prefix", "\\\\?\\" + bak + "\\new.txt", bak + "\\new.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameFile(c.a, c.b)) << c.name << ": " << c.a << " / " << c.b;
  }
  EXPECT_TRUE(IsInFolder(ShortPath(file), bak));
  EXPECT_TRUE(IsInFolder(dir.Join("backup folder long\\x.txt"), short_bak));
  EXPECT_FALSE(SameFile(dir.Join("Backup Folder Long\\other.txt"), file));
}

// A bare drive means its root, whatever folder of that drive the process stands in: Windows
// itself would read "X:" as that folder.
TEST(Win32IdentityTest, ABareDriveIsItsRoot) {
  TempDir dir;
  const std::string sub = dir.Join("deep");
  ASSERT_TRUE(CreateFolders(sub));
  ASSERT_GT(sub.size(), 3u);
  ASSERT_EQ(sub[1], ':');
  const std::string drive = sub.substr(0, 2);
  const std::string root = drive + "\\";
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(sub).c_str()));

  EXPECT_EQ(BareDriveAsRoot(drive), root);
  EXPECT_EQ(BareDriveAsRoot("d:"), "d:\\");
  for (const char* kept : {"C:\\", "C:x", "CD:", "1:", "", "\\"}) {
    EXPECT_EQ(BareDriveAsRoot(kept), kept);
  }
  EXPECT_TRUE(SameFile(drive, root));
  EXPECT_FALSE(SameFile(drive, sub));
  EXPECT_EQ(NormalisedPath(drive), NormalisedPath(root));
  EXPECT_TRUE(IsInFolder(drive + "x.txt", root));
  EXPECT_FALSE(IsInFolder(drive + "x.txt", sub));
  SetCurrentDirectoryW(before);
}

TEST(Win32IdentityTest, UncShareOfTheLocalDriveIsTheSameFile) {
  TempDir dir;
  const std::string file = dir.WriteFile("u.txt", "x");
  ASSERT_GT(file.size(), 3u);
  const std::string unc =
      std::string("\\\\localhost\\") + static_cast<char>(tolower(file[0])) + "$" + file.substr(2);
  if (GetFileAttributesW(Widen(unc).c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system offers no administrative share " << unc;
  }
  EXPECT_TRUE(SameFile(unc, file));
}

// Device names are no files: never opened for reading, never copied.
TEST(Win32IdentityTest, DeviceNamesAreNotFiles) {
  TempDir dir;
  const std::string target = dir.Join("copy");
  for (const char* device : {"NUL", "CON", "\\\\.\\NUL"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(KindOf(device), FileKind::kOther);
    EXPECT_TRUE(FileInUse(device));
    EXPECT_FALSE(ReplaceWithCopy(device, target, false));
    EXPECT_FALSE(FileExists(target));
  }
}

}  // namespace
}  // namespace tarvo::platform
