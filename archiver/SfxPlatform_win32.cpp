/*
 * Finds the folder of the module that holds this code, using the address of ModuleFolder. It
 * returns that folder as UTF-8 ending in its separator, or empty on any failure, and names the
 * stub file for each kind.
 */
#include <windows.h>

#include <string>

#include "archiver/SfxPlatform.h"

namespace tarvo::lzh::internal {

std::string ModuleFolder() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ModuleFolder), &module)) {
    return {};
  }
  std::wstring path(MAX_PATH, L'\0');
  // When the path is cut short, GetModuleFileNameW returns the full buffer size, so n equal to the
  // size means double the buffer and try again. For example, 260 becomes 520.
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash + 1);
  const int len = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), out.data(), len,
                      nullptr, nullptr);
  return out;
}

const char* StubFileName(bool gui) {
  return gui ? "SFXGUI.STB" : "SFXCON.STB";
}

}  // namespace tarvo::lzh::internal
