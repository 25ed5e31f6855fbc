/*
 * Runs each LZH reader present on this machine over an archive and gathers one text of what
 * failed, noting absent tools instead of failing. lhasa and 7z test the archive in place; bsdtar
 * extracts it into a fresh temporary folder whose files are compared with the sources.
 */
#include "archiver/testing/ExternalReaders.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh::testing {

using tarvo::testing::FindProgram;
using tarvo::testing::ProgramRun;
using tarvo::testing::RunProgram;

bool HaveTool(const std::string& tool) {
  return !FindProgram(tool).empty();
}

int RunTool(const std::string& tool, const std::vector<std::string>& args, std::string* output,
            const std::string& folder) {
  tarvo::testing::ChildOptions options;
  options.folder = folder;
  const ProgramRun run = RunProgram(tool, args, options);
  *output = run.output;
  return run.exit_code;
}

std::string CheckWithExternalReaders(const std::string& archive,
                                     const std::vector<ExpectedMember>& members,
                                     std::vector<std::string>* missing) {
  std::string out;
  std::string failures;
  // RunTool overwrites `out` on each call, so every failure message quotes only its own tool's
  // output.
  if (HaveTool("lhasa")) {
    if (RunTool("lhasa", {"t", archive}, &out) != 0) failures += "lhasa t failed: " + out + "\n";
  } else if (missing) {
    missing->push_back("lhasa");
  }
  if (HaveTool("7z")) {
    // 7z's exit code alone is not taken as success: its output must also hold its all-passed
    // message.
    if (RunTool("7z", {"t", archive}, &out) != 0 ||
        out.find("Everything is Ok") == std::string::npos) {
      failures += "7z t failed: " + out + "\n";
    }
  } else if (missing) {
    missing->push_back("7z");
  }
  if (HaveTool("bsdtar")) {
    tarvo::testing::TempDir dir;
    if (RunTool("bsdtar", {"xf", archive}, &out, dir.path()) != 0) {
      failures += "bsdtar xf failed: " + out + "\n";
    } else {
      for (const auto& m : members) {
        // Each member is looked up in the temporary folder by its stored name and compared byte
        // for byte with its source file.
        if (tarvo::testing::ReadFile(dir.Join(m.name)) != tarvo::testing::ReadFile(m.source_path)) {
          failures += "bsdtar extracted " + m.name + " differently\n";
        }
      }
    }
  } else if (missing) {
    missing->push_back("bsdtar");
  }
  return failures;
}

}  // namespace tarvo::lzh::testing
