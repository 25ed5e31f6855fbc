/*
 * Converts text between UTF-8 and UTF-16, and between the ANSI code page and UTF-8 by way of
 * UTF-16. Two helpers call each conversion twice: once to learn the output size, then again to
 * fill a buffer of that size. The lenient functions turn a failure into an empty string, while the
 * Exactly ones pass the refusal flags and return nullopt.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

#include "platform/Text.h"

namespace tarvo::platform::win32 {
namespace {

// nullopt when `flags` asks to refuse invalid text and the text is invalid.
std::optional<std::wstring> ToUtf16(UINT code_page, DWORD flags, std::string_view text) {
  // Returned early because the sizing call gives 0 for empty input, which would otherwise read as
  // a failure.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // A null buffer of length 0 asks only for the count of UTF-16 units needed; 0 means failure,
  // including invalid bytes when refusal is asked.
  const int n = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, text.data(), size, out.data(), n);
  return out;
}

std::optional<std::string> FromUtf16(UINT code_page, DWORD flags, std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int n =
      WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, flags, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  // A failure gives an empty string, so the caller cannot tell it apart from empty input.
  return ToUtf16(CP_UTF8, 0, utf8).value_or(std::wstring());
}

std::string Narrow(std::wstring_view utf16) {
  return FromUtf16(CP_UTF8, 0, utf16).value_or(std::string());
}

std::optional<std::wstring> WidenExactly(std::string_view utf8) {
  return ToUtf16(CP_UTF8, MB_ERR_INVALID_CHARS, utf8);
}

std::optional<std::string> NarrowExactly(std::wstring_view utf16) {
  // With this flag an unpaired surrogate makes the sizing call return 0, hence nullopt.
  return FromUtf16(CP_UTF8, WC_ERR_INVALID_CHARS, utf16);
}

}  // namespace tarvo::platform::win32

namespace tarvo::platform {

std::string AnsiToUtf8(std::string_view ansi) {
  // Goes CP_ACP to UTF-16, then UTF-8; failing the first step yields empty text.
  return win32::Narrow(win32::ToUtf16(CP_ACP, 0, ansi).value_or(std::wstring()));
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return win32::FromUtf16(CP_ACP, 0, win32::Widen(utf8)).value_or(std::string());
}

}  // namespace tarvo::platform
