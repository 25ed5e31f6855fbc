// Runs a built program in a given working folder and waits for it, capturing what it prints: the
// self-extracting archives are tested by running them.
#pragma once

#include <string>

namespace tarvo::lzh::testing {

// Exit code of `program` (a native path) run in `folder` without arguments, or -1 when it cannot
// be started. Its standard output and error go to `*output`.
int RunProgramIn(const std::string& program, const std::string& folder, std::string* output);

}  // namespace tarvo::lzh::testing
