// Loads the built archiver library (build/<preset>/bin) at run time, as the runner does, and finds
// its entry `Unlha`. The library stays loaded until the test process ends.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::lzh::testing {

// The entry as the runner calls it; on x64 Windows WINAPI is the one calling convention there is.
using UnlhaEntry = int (*)(void* window, const char* command_line, char* output, uint32_t size);

// nullptr with a reason in `*error` when the library or its entry cannot be found.
UnlhaEntry LoadUnlha(std::string* error);

// The wide entry `UnlhaW` (Windows only: the command line in UTF-16).
using UnlhaWideEntry = int (*)(void* window, const wchar_t* command_line, char* output,
                               uint32_t size);
// nullptr with a reason in `*error` where the library has no wide entry (every system but Windows).
UnlhaWideEntry LoadUnlhaWide(std::string* error);

}  // namespace tarvo::lzh::testing
