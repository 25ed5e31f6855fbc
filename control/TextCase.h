// Letter case of UTF-8 texts for the close check: file and folder names the user compares
// without regard to case, whatever script they are written in.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::control {

// The text in upper case, letter by letter: the C library's wide upper-case mapping of the
// current locale, and where the locale leaves a letter unchanged (the "C" locale knows only
// ASCII), the Unicode mapping of the Latin, Greek, Cyrillic and full-width Latin letters, so
// the answer does not depend on how the program's locale was set up. Invalid UTF-8 bytes pass
// through unchanged.
std::string UpperCaseText(std::string_view text);

// True when both texts are equal once in upper case.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tarvo::control
