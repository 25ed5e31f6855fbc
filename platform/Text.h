// Text encodings at the edge of the programs: the code texts are UTF-8 everywhere; the settings
// file is in the system's ANSI code page on Windows. (The UTF-16 of the Win32 W calls is
// converted by platform/win32/WideText.h; the UTF-8 codec itself is platform/Utf8.h.)
//
// Part of the platform core (see Paths.h). Nothing here throws, apart from running out of memory.
#pragma once

#include <string>
#include <string_view>

#include "platform/Utf8.h"

namespace tarvo::platform {

// On Windows the settings file is kept in the system's ANSI code page; these convert between it
// and UTF-8. Elsewhere both are the identity.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace tarvo::platform
