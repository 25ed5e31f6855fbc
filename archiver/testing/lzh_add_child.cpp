// A second process for the writer's tests: adds files to an archive through the library's
// command dialect, alone or as a run of adds, and says on its standard output which adds
// succeeded, each as soon as it returned, so that a test that kills it knows what was reported
// added.
//
//   lzh_add_child add ARCHIVE FILE            one add; exit code 0 when it succeeded
//   lzh_add_child run ARCHIVE FILE...         a run of adds, one file each, then the run's end
//   lzh_add_child run-no-end ARCHIVE FILE...  the same without the run's end
//
// Prints "added <FILE>" after each add that succeeded, "failed <FILE>: <reason>" otherwise, and
// "ended" after the run's end.
#include <cstdio>
#include <cstring>
#include <string>

#include "archiver/Unlha.h"
#include "archiver/UnlhaEntry.h"

namespace {

bool Add(const std::string& archive, const char* file) {
  std::string message;
  const int result = tarvo::lzh::RunUnlhaCommand(
      "a -+ -n \"" + archive + "\" \"" + std::string(file) + "\" ", &message);
  if (result == 0) {
    std::printf("added %s\n", file);
  } else {
    std::printf("failed %s: %s\n", file, message.c_str());
  }
  std::fflush(stdout);
  return result == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  const std::string mode = argv[1];
  const std::string archive = argv[2];
  if (mode == "add") return Add(archive, argv[3]) ? 0 : 1;
  if (mode != "run" && mode != "run-no-end") return 64;
  char output[tarvo::unlha::kBufferSize];
  tarvo::lzh::UnlhaRunEntry(archive.c_str(), tarvo::unlha::kRunBegin, output, sizeof output);
  bool all = true;
  for (int i = 3; i < argc; ++i) all = Add(archive, argv[i]) && all;
  if (mode == "run") {
    if (tarvo::lzh::UnlhaRunEntry(archive.c_str(), tarvo::unlha::kRunEnd, output, sizeof output) !=
        tarvo::unlha::kOk) {
      std::printf("end failed: %s\n", output);
      return 1;
    }
    std::printf("ended\n");
  }
  return all ? 0 : 1;
}
