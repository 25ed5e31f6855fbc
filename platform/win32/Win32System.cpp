// Dates, system folders, the Startup shortcut and help on Windows.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {

const std::size_t kMaxLinkPartLength = 260;

namespace {

// How long the help's opener is watched for a quick failure.
constexpr DWORD kHelpOpenerWaitMs = 5000;

using win32::Narrow;
using win32::Widen;

template <typename Call>
std::string FolderFromCall(Call call) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = call(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return "";
  std::string folder = Narrow(std::wstring_view(buffer, n));
  // The root of a drive comes back as "C:\"; every other folder without the separator.
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T** Out() { return &p_; }
  void** OutVoid() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// Initialises COM for the calling thread when it has not been, for the life of the object.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace

DateTime LocalDateTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return DateTime{Date{now.wYear, now.wMonth, now.wDay}, now.wHour, now.wMinute, now.wSecond};
}

Date LocalDate() {
  return LocalDateTime().date;
}

std::string WindowsDirectory() {
  return FolderFromCall(GetWindowsDirectoryW);
}

std::string SystemDirectory() {
  return FolderFromCall(GetSystemDirectoryW);
}

std::vector<std::string> DefaultBackupFiles() {
  const std::string windows = WindowsDirectory();
  // The root of the Windows directory's drive: "C:\".
  const std::string root =
      windows.size() >= 2 && windows[1] == ':' ? windows.substr(0, 2) + "\\" : std::string("C:\\");
  return {JoinPath(windows, "SYSTEM.DAT"), JoinPath(windows, "USER.DAT"),
          JoinPath(windows, "WIN.INI"),    JoinPath(windows, "SYSTEM.INI"),
          root + "AUTOEXEC.BAT",           root + "CONFIG.SYS"};
}

std::string UserStateFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
    return "";
  }
  std::string folder = Narrow(buffer);
  if (folder.empty()) return "";
  return JoinPath(folder, "TARVO");
}

std::string StartupFolderPath() {
  ComPtr<IMalloc> allocator;
  if (FAILED(SHGetMalloc(allocator.Out()))) return "";
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP, &items)) || items == nullptr) {
    return "";
  }
  wchar_t buffer[MAX_PATH + 1] = {};
  const bool found = SHGetPathFromIDListW(items, buffer);
  allocator->Free(items);
  if (!found) return "";
  std::string folder = Narrow(buffer);
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string StartupLinkName() {
  return "TARVO.lnk";
}

bool MakeShellLink(const std::string& target, const std::string& link_path,
                   const std::string& description, const std::string& working_dir) {
  const std::wstring wide_target = Widen(target);
  const std::wstring wide_link = Widen(link_path);
  const std::wstring wide_description = Widen(description);
  const std::wstring wide_working_dir = Widen(working_dir);
  // Each part goes through a buffer of 260 characters; a longer one is refused, not cut.
  for (const std::wstring* part :
       {&wide_target, &wide_link, &wide_description, &wide_working_dir}) {
    if (part->size() > kMaxLinkPartLength) return false;
  }
  ComScope com;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.OutVoid()))) {
    return false;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid()))) return false;
  if (FAILED(link->SetPath(wide_target.c_str()))) return false;
  if (FAILED(link->SetDescription(wide_description.c_str()))) return false;
  if (!wide_working_dir.empty() && FAILED(link->SetWorkingDirectory(wide_working_dir.c_str()))) {
    return false;
  }
  return SUCCEEDED(file->Save(wide_link.c_str(), TRUE));
}

std::optional<std::string> ReadShellLinkTarget(const std::string& link_path) {
  if (!FileExists(link_path)) return std::nullopt;
  ComScope com;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.OutVoid()))) {
    return std::nullopt;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid()))) return std::nullopt;
  if (FAILED(file->Load(Widen(link_path).c_str(), STGM_READ))) return std::nullopt;
  // The target as stored, without looking for it: a target that moved is what the caller asks
  // about, and a search could take a long time or pick another file.
  std::wstring target(32768, L'\0');
  if (link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_RAWPATH) !=
      S_OK) {
    return std::nullopt;
  }
  target.resize(wcslen(target.c_str()));
  if (target.empty()) return std::nullopt;
  return Narrow(target);
}

bool ShowHelpContents(const std::string& help_file, void* owner) {
  // Windows Help only where its file is: current Windows has no Windows Help at all, and we ship
  // the help as an HTML document, opened in the user's browser.
  if (FileExists(help_file)) {
    return WinHelpW(static_cast<HWND>(owner), Widen(help_file).c_str(), HELP_CONTENTS, 0);
  }
  std::string stem = FileNamePart(help_file);
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string document = FolderPart(help_file) + stem + ".html";
  if (stem.empty() || !FileExists(document)) return false;
  const std::wstring wide_document = Widen(document);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = static_cast<HWND>(owner);
  info.lpVerb = L"open";
  info.lpFile = wide_document.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return false;
  if (info.hProcess == nullptr) return true;  // handed to a program that was running already
  // An opener that finds no program to show the page (wine's browser bridge on a desktop
  // without a browser) ends at once with a failure code; one that shows it keeps running or
  // ends with success. Only a quick failure is a failure: a browser that takes long to start
  // has started.
  bool opened = true;
  if (WaitForSingleObject(info.hProcess, kHelpOpenerWaitMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    opened = GetExitCodeProcess(info.hProcess, &code) && code == 0;
  }
  CloseHandle(info.hProcess);
  return opened;
}

void QuitHelp(const std::string& help_file, void* owner) {
  WinHelpW(static_cast<HWND>(owner), Widen(help_file).c_str(), HELP_QUIT, 0);
}

}  // namespace tarvo::platform
