// The exported entries of UNLHA32.DLL. `Unlha` receives its command line in the system's ANSI code
// page, `UnlhaW` in UTF-16 (so paths with any character can be given); both are turned into UTF-8
// before the dialect sees them.
#include <windows.h>

#include <string>

#include "archiver/Unlha.h"
#include "archiver/UnlhaEntry.h"

namespace {

// ANSI code page -> UTF-16 -> UTF-8; empty on a conversion failure (a bad line is then rejected).
std::string AnsiToUtf8(const char* ansi) {
  const int wide_len = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  if (wide_len <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), wide_len);
  const int len = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return std::string();
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), len, nullptr, nullptr);
  out.resize(static_cast<size_t>(len) - 1);  // the terminating NUL
  return out;
}

// UTF-16 -> UTF-8; false on an unpaired surrogate.
bool WideToUtf8(const wchar_t* wide, std::string* out) {
  out->clear();
  if (*wide == L'\0') return true;
  const int len =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return false;
  out->assign(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out->data(), len, nullptr, nullptr);
  out->resize(static_cast<size_t>(len) - 1);  // the terminating NUL
  return true;
}

}  // namespace

extern "C" UNLHA_EXPORT int UNLHA_CALL Unlha(void* window, const char* command_line, char* output,
                                             uint32_t output_size) {
  (void)window;  // no window of our own is ever shown
  return tarvo::lzh::UnlhaEntry(command_line, AnsiToUtf8, output, output_size);
}

// char16_t and wchar_t are both UTF-16 units here: the line is handed to the wide functions as is.
extern "C" UNLHA_EXPORT int UNLHA_CALL UnlhaW(void* window, const char16_t* command_line,
                                              char* output, uint32_t output_size) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  (void)window;  // no window of our own is ever shown
  try {
    std::string utf8;
    if (command_line != nullptr &&
        !WideToUtf8(reinterpret_cast<const wchar_t*>(command_line), &utf8)) {
      tarvo::lzh::CopyMessage("bad command: the command line is not valid UTF-16", output,
                              output_size);
      return tarvo::unlha::kRefused;
    }
    return tarvo::lzh::UnlhaEntry(
        command_line == nullptr ? nullptr : utf8.c_str(),
        [](const char* text) { return std::string(text); }, output, output_size);
  } catch (...) {
    tarvo::lzh::CopyMessage("internal error", output, output_size);
    return tarvo::unlha::kInternalError;
  }
}
