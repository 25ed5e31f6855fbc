// The independent LZH readers of this machine (lhasa, 7z, bsdtar) as a check of the archives the
// writer tests make. They run only in the Linux build; under the Windows build every tool counts
// as missing and the checks that need one are skipped.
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

// Runs a command through the shell; returns its exit status and puts stdout+stderr in `*output`.
int RunShell(const std::string& command, std::string* output);

// `text` quoted for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace tarvo::lzh::testing
