// The console extractor stub: extracts the archive appended to this program into the current
// folder and prints what it did, one line a member. Exit code 0 when every member was extracted
// and checked, 1 otherwise.
#include <cstdio>

#include "archiver/sfx/SfxStub.h"
#include "platform/Paths.h"

int main() {
  using namespace tarvo::lzh;
  std::string error;
  ExtractSummary summary;
  const bool ok = sfx::ExtractSelf(
      tarvo::platform::ModulePath(), ".",
      [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
      },
      &summary, &error);
  std::fputs(sfx::SummaryLine(summary).c_str(), stdout);
  std::fputc('\n', stdout);
  if (!ok) {
    std::fputs(("Error: " + error + "\n").c_str(), stderr);
    return 1;
  }
  return 0;
}
