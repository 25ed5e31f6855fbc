// What each system can put into a file list that is no regular file, and links, for the tests of
// what the runner refuses to back up.
#pragma once

#include <string>
#include <vector>

namespace tarvo::runner::testing {

// Paths that name no regular file: POSIX a FIFO made in `folder` (nobody writes to it, so a
// blocking open would hang), /dev/zero and /dev/urandom (endless); Windows the device names NUL
// and CON.
std::vector<std::string> NonRegularFiles(const std::string& folder);

// Makes `link` a symbolic link to `target`; false where the system cannot (the caller skips).
bool MakeSymbolicLink(const std::string& target, const std::string& link);

}  // namespace tarvo::runner::testing
