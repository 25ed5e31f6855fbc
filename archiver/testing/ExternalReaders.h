// The independent LZH readers of this machine (lhasa, 7z, bsdtar) as a check of the archives the
// writer tests make. They are Linux programs, found on the Linux build's PATH; under wine the
// Windows search path holds none of them, so every tool counts as missing and the checks that need
// one are skipped.
#pragma once

#include <string>
#include <vector>

namespace tarvo::lzh::testing {

// True when `tool` can be run here.
bool HaveTool(const std::string& tool);

// One member an archive must hold: its stored name and the file whose bytes it must extract to.
struct ExpectedMember {
  std::string name;
  std::string source_path;
};

// Runs `lhasa t`, `7z t` and a `bsdtar` extraction compared byte for byte with the sources, each
// when its tool is present. Returns an empty string when all pass, else what failed. The names
// of the tools that were missing are appended to `*missing` (when given).
std::string CheckWithExternalReaders(const std::string& archive,
                                     const std::vector<ExpectedMember>& members,
                                     std::vector<std::string>* missing = nullptr);

// Runs the program `tool` (a name searched for in PATH, or a path) with `args`, in `folder` when
// one is given, and returns its exit code; its standard output and error go to `*output`. Throws
// std::runtime_error when it cannot be started.
int RunTool(const std::string& tool, const std::vector<std::string>& args, std::string* output,
            const std::string& folder = "");

}  // namespace tarvo::lzh::testing
