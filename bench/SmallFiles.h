// What the archive benchmarks share: the small files they add, the runner's add line run through
// the library entry's body, and the process's CPU time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::bench {

// Writes `count` small files (text of 1 to 4 KiB, every seventh one noise) named f0.txt, f1.txt,
// ... into `folder`, the same bytes for the same `version` every time; another `version` changes
// every file's content. Returns their paths, or nothing when a file could not be written.
std::vector<std::string> MakeSmallFiles(const std::filesystem::path& folder, int count,
                                        int version);

// CPU seconds of this process so far: user + system (what the archiver spends, apart from the
// time it waits for the disk) and user alone.
struct CpuTimes {
  double total;
  double user;
};
CpuTimes CpuNow();

// Runs one command line through the library entry's body; on failure prints the start of the
// line and the library's message after `tool:` on stderr.
bool RunLine(const char* tool, const std::string& line);

// The runner's add line for one file: "a -+ -n -a1" "ARCHIVE" "FILE" and the closing blank.
std::string AddLine(const std::string& archive, const std::string& file);

std::string Quoted(const std::string& s);

}  // namespace tarvo::bench
