// Conversions between the UTF-8 of our code and the UTF-16 of the W calls of Win32.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::platform::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace tarvo::platform::win32
