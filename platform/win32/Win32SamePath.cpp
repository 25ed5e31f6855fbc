// Normalised paths on Windows, for comparing paths of files that do not exist yet: the longest
// existing head in the system's own spelling (long names, links and mapped drives resolved),
// the rest as written, all in upper case as the file system compares names.
#include <windows.h>

#include <string>

#include "platform/Platform.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

using win32::Narrow;
using win32::Widen;

// Without a "\\?\" or "\\?\UNC\" prefix.
std::wstring WithoutLongPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  const DWORD m = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  out.resize(m < n ? m : 0);
  return out.empty() ? path : out;
}

// The system's own name of an existing file or folder: long names for short ones, links and
// mapped spellings resolved. Empty when it cannot be found.
std::wstring FinalPath(const std::wstring& path) {
  // Opened only to ask for its name: no data access, every sharing allowed, links followed.
  const HANDLE file =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::wstring out(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()), 0);
  if (n >= out.size()) {
    out.resize(n + 1);
    n = GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()), 0);
  }
  CloseHandle(file);
  if (n == 0 || n >= out.size()) return {};
  out.resize(n);
  return WithoutLongPrefix(out);
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

std::string NormalisedPath(const std::string& path) {
  const std::wstring full = FullPath(WithoutLongPrefix(Widen(BareDriveAsRoot(path))));
  // The longest existing head in the system's own spelling, then the rest as written.
  std::wstring head = full;
  std::wstring rest;
  for (;;) {
    const std::wstring final_head = FinalPath(head);
    if (!final_head.empty()) {
      std::wstring out = final_head;
      if (!rest.empty() && out.back() != L'\\') out += L'\\';
      return Narrow(Upper(out + rest));
    }
    const size_t cut = head.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 >= head.size()) break;
    rest = head.substr(cut + 1) + (rest.empty() ? L"" : L"\\" + rest);
    head = head.substr(0, cut == 2 && head[1] == L':' ? cut + 1 : cut);
  }
  return Narrow(Upper(full));
}

}  // namespace tarvo::platform
