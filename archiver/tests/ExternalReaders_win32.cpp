// Under the Windows build the independent readers (Linux programs) are not run.
#include "archiver/tests/ExternalReaders.h"

namespace tarvo::lzh::testing {

std::string ShellQuote(const std::string& text) {
  return "\"" + text + "\"";
}

int RunShell(const std::string&, std::string* output) {
  output->clear();
  return -1;
}

bool HaveTool(const std::string&) {
  return false;
}

std::string CheckWithExternalReaders(const std::string&, const std::vector<ExpectedMember>&,
                                     std::vector<std::string>* missing) {
  if (missing) {
    missing->push_back("lhasa");
    missing->push_back("7z");
    missing->push_back("bsdtar");
  }
  return std::string();
}

}  // namespace tarvo::lzh::testing
