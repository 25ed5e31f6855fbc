// The body of the library entry `Unlha`, shared by the per-system entry files (entry_posix.cpp,
// entry_win32.cpp), which only export it and say how their command line becomes UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo::lzh {

// Runs one command line (UTF-8) of the dialect in Command.h. Returns 0 on success; otherwise a
// non-zero code with a short reason in `*message`: 1 the command line was rejected (no file was
// touched), 2 the command failed (the archive is as it was before), 3 an unexpected internal
// error. Never throws.
int RunUnlhaCommand(std::string_view line, std::string* message) noexcept;

// Copies `message` into the caller's buffer of `size` bytes: cut to fit, always NUL-terminated
// when `size` is at least 1, nothing written when it is 0 or `out` is null.
void CopyMessage(const std::string& message, char* out, size_t size) noexcept;

// The whole entry: `command_line` (null is rejected) made UTF-8 by `to_utf8`, run, and the
// message copied out as CopyMessage does. Never throws; a failure inside is code 3.
int UnlhaEntry(const char* command_line, std::string (*to_utf8)(const char*), char* output,
               size_t output_size) noexcept;

// The body of the optional entry `UnlhaRun`: begins (phase 1) or ends (phase 0) a run of adds
// into `archive` (UTF-8; null is refused). Codes and message as UnlhaEntry. Never throws.
int UnlhaRunEntry(const char* archive, int phase, char* output, size_t output_size) noexcept;

}  // namespace tarvo::lzh
