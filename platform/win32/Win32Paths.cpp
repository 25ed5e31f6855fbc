// Paths on Windows: '\' separates, and a drive's ':' ends a folder part too. The file system
// ignores letter case already. A module's path comes from the loader (GetModuleFileNameW).
#include <windows.h>

#include <string>

#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

// A ':' counts like '\', so "C:file.txt" splits after index 1; '/' is not a separator here.
size_t LastSeparator(std::string_view path) {
  return path.find_last_of("\\:");
}

}  // namespace

const char kPathSeparator = '\\';

std::string ModulePath(const void* address) {
  HMODULE module = nullptr;  // the executable
  // A null address asks for the executable's own path; otherwise the module holding that address
  // is looked up without raising its reference count, and a failed lookup gives an empty string.
  if (address != nullptr && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                static_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A result that fills the buffer may be cut, so only n below the size is complete; otherwise
    // the buffer doubles, 260 to 520, and the call repeats.
    if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramFolder() {
  const std::string path = ModulePath();
  return path.empty() ? ".\\" : FolderPart(path);
}

std::string FileNamePart(std::string_view path) {
  const size_t at = LastSeparator(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string FolderPart(std::string_view path) {
  const size_t at = LastSeparator(path);
  // The separator stays with the folder: "C:\Windows\WIN.INI" gives "C:\Windows\".
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string BareDriveAsRoot(std::string_view path) {
  const bool letter = path.size() == 2 &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // Only a letter and a colon, exactly two characters, gain the root's '\'; "C:x" or "1:" come
  // back unchanged.
  if (letter && path[1] == ':') return std::string(path) + '\\';
  return std::string(path);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets no separator, so the name stays relative.
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

std::string ResolveNameIgnoringCase(const std::string& folder, const std::string& name) {
  return folder + name;
}

}  // namespace tarvo::platform
