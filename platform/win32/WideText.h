// Conversions between the UTF-8 of our code and the UTF-16 of the W calls of Win32: the one place
// that calls MultiByteToWideChar and WideCharToMultiByte (the system's ANSI code page, which the
// settings file is kept in, is converted here too: platform/Text.h AnsiToUtf8, Utf8ToAnsi).
//
// Part of the platform core on Windows (see platform/Paths.h); kernel32 alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform::win32 {

// Text that is not valid (bytes that are not UTF-8, an unpaired surrogate) is converted as the
// system converts it, with U+FFFD in place of what it cannot read.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The same for text that must come through unchanged (a path, a command line): nullopt when it
// is not valid.
std::optional<std::wstring> WidenExactly(std::string_view utf8);
std::optional<std::string> NarrowExactly(std::wstring_view utf16);

}  // namespace tarvo::platform::win32
