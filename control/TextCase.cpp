#include "control/TextCase.h"

#include <cwctype>

#include "platform/Utf8.h"

namespace tarvo::control {
namespace {

// The Unicode upper case of the letters file names most often hold outside ASCII.
char32_t FallbackUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;  // Latin-1: à..þ but ÷
  if (c == 0xFF) return 0x178;                                 // ÿ
  if (c >= 0x100 && c <= 0x17F) {                              // Latin Extended-A
    const bool pairs_even_odd = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if (pairs_even_odd) return (c & 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    return c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek α..ω
  if (c == 0x3C2) return 0x3A3;                                 // final sigma
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // Cyrillic а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;                // ѐ..џ
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;              // full-width ａ..ｚ
  return c;
}

char32_t Upper(char32_t c) {
  if (c <= static_cast<char32_t>(WCHAR_MAX)) {
    const auto mapped = static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
    if (mapped != c) return mapped;
  }
  return FallbackUpper(c);
}

}  // namespace

std::string UpperCaseText(std::string_view text) {
  return *platform::RecodeUtf8(text, platform::kUtf8KeepBytes, Upper);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return UpperCaseText(a) == UpperCaseText(b);
}

}  // namespace tarvo::control
