// UTF-8 ↔ UTF-16 conversion at the Win32 boundary: the framework's texts are UTF-8, the W APIs
// take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::ui::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace tarvo::ui::win32
