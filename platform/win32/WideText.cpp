#include "platform/win32/WideText.h"

#include <windows.h>

#include "platform/Platform.h"

namespace tarvo::platform::win32 {
namespace {

std::wstring ToUtf16(UINT code_page, std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromUtf16(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  return ToUtf16(CP_UTF8, utf8);
}
std::string Narrow(std::wstring_view utf16) {
  return FromUtf16(CP_UTF8, utf16);
}

}  // namespace tarvo::platform::win32

namespace tarvo::platform {

std::string AnsiToUtf8(std::string_view ansi) {
  return win32::FromUtf16(CP_UTF8, win32::ToUtf16(CP_ACP, ansi));
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return win32::FromUtf16(CP_ACP, win32::ToUtf16(CP_UTF8, utf8));
}

}  // namespace tarvo::platform
