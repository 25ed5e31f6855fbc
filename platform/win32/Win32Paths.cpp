// Paths on Windows: '\' separates, and a drive's ':' ends a folder part too. The file system
// ignores letter case already.
#include <windows.h>

#include <string>

#include "platform/Platform.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

size_t LastSeparator(std::string_view path) {
  return path.find_last_of("\\:");
}

}  // namespace

const char kPathSeparator = '\\';

std::string ProgramFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ".\\";
    if (n < buffer.size()) return FolderPart(win32::Narrow(std::wstring_view(buffer.data(), n)));
    buffer.resize(buffer.size() * 2);
  }
}

std::string FileNamePart(std::string_view path) {
  const size_t at = LastSeparator(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string FolderPart(std::string_view path) {
  const size_t at = LastSeparator(path);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

std::string ResolveNameIgnoringCase(const std::string& folder, const std::string& name) {
  return folder + name;
}

}  // namespace tarvo::platform
