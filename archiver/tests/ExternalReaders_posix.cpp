/*
 * Runs each external reader through the shell with popen, after asking the shell whether the tool
 * exists, and gathers one line per failure into a single string.
 */
#include <sys/wait.h>

#include <cstdio>

#include "archiver/tests/ExternalReaders.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh::testing {

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Inside single quotes the shell expands nothing, so an embedded quote closes the string,
      // adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

int RunShell(const std::string& command, std::string* output) {
  output->clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output->append(buf, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal counts as -1, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& tool) {
  std::string out;
  // command -v exits 0 only when the shell finds the name.
  return RunShell("command -v " + ShellQuote(tool), &out) == 0;
}

std::string CheckWithExternalReaders(const std::string& archive,
                                     const std::vector<ExpectedMember>& members,
                                     std::vector<std::string>* missing) {
  std::string out;
  std::string failures;
  const std::string quoted = ShellQuote(archive);
  if (HaveTool("lhasa")) {
    if (RunShell("lhasa t " + quoted, &out) != 0) failures += "lhasa t failed: " + out + "\n";
  } else if (missing) {
    missing->push_back("lhasa");
  }
  if (HaveTool("7z")) {
    // A zero exit status from 7z is not enough to pass: its output must also hold its success
    // line.
    if (RunShell("7z t " + quoted, &out) != 0 ||
        out.find("Everything is Ok") == std::string::npos) {
      failures += "7z t failed: " + out + "\n";
    }
  } else if (missing) {
    missing->push_back("7z");
  }
  if (HaveTool("bsdtar")) {
    // Extracting into a fresh temporary folder lets each member's stored name be joined to it and
    // compared with its source by cmp.
    tarvo::testing::TempDir dir;
    if (RunShell("cd " + ShellQuote(dir.path()) + " && bsdtar xf " + quoted, &out) != 0) {
      failures += "bsdtar xf failed: " + out + "\n";
    } else {
      for (const auto& m : members) {
        if (RunShell("cmp " + ShellQuote(m.source_path) + " " + ShellQuote(dir.Join(m.name)),
                     &out) != 0) {
          failures += "bsdtar extracted " + m.name + " differently: " + out + "\n";
        }
      }
    }
  } else if (missing) {
    missing->push_back("bsdtar");
  }
  return failures;
}

}  // namespace tarvo::lzh::testing
