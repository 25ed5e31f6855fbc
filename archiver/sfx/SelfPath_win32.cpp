/*
 * Gets the running program's path in UTF-16 and returns it as UTF-8; it is empty when the call
 * fails or the path may be cut.
 */
#include <windows.h>

#include "archiver/sfx/SfxStub.h"

namespace tarvo::lzh::sfx {

std::string SelfPath() {
  wchar_t path[32768];
  const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
  if (n == 0 || n >= 32768) return {};
  // The first call measures the UTF-8 length and the second fills the string; `n` excludes the
  // NUL, so none is copied.
  const int len =
      WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), out.data(), len, nullptr, nullptr);
  return out;
}

}  // namespace tarvo::lzh::sfx
