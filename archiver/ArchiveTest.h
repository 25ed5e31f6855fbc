// The `t` command: every member of an archive decoded and checked against its CRC, nothing
// written. What a caller needs to name the members a damaged generation has lost.
#pragma once

#include <string>

namespace tarvo::lzh {

// The line that names one damaged member in a test report: this prefix and the member's name
// (escaped as PrintableName escapes it).
inline constexpr char kDamagedPrefix[] = "damaged: ";

// Tests the archive at `path` (UTF-8; a self-extracting one too). True when it can be read and
// every member checks; `*report` is then "ok". Otherwise false, and `*report` holds lines
// separated by "\n": first a summary ("2 of 5 members damaged", or why the archive cannot be
// read), then one line kDamagedPrefix + name for each damaged member, in archive order, so the
// most useful lines come first when a caller's buffer cuts the report. A member of a method the
// decoder does not know is reported as "not checked: <name>" and is no failure.
bool TestArchive(const std::string& path, std::string* report);

}  // namespace tarvo::lzh
