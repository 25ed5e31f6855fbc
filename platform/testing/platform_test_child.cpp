// The second process of the platform tests.
//
//   platform_test_child lock NAME READY_FILE
//     takes the single-instance lock NAME; writes "held" or "refused" into READY_FILE; while it
//     holds the lock it waits to be killed, otherwise it ends with 3.
//   platform_test_child filelock PATH READY_FILE
//     takes the write lock of the file PATH, writes "held" into READY_FILE and waits to be killed.
//   platform_test_child load NAME READY_FILE
//     loads the library NAME as the runner loads its archiver; writes "loaded" or "refused".
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Platform.h"

namespace platform = tarvo::platform;

int main(int argc, char** argv) {
  if (argc != 4) return 1;
  // Written beside and renamed, so the test never reads a half-written answer.
  const std::string ready = argv[3];
  if (std::strcmp(argv[1], "lock") == 0) {
    auto result = platform::InstanceLock::Acquire(argv[2]);
    const bool held = result.outcome == platform::InstanceLock::Outcome::kTaken;
    if (!platform::WriteFileAtomically(ready, held ? "held" : "refused")) return 2;
    if (!held) return 3;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (std::strcmp(argv[1], "filelock") == 0) {
    auto lock = platform::FileLock::Acquire(argv[2]);
    if (lock == nullptr || !platform::WriteFileAtomically(ready, "held")) return 2;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (std::strcmp(argv[1], "load") == 0) {
    auto library = platform::DynamicLibrary::Load(argv[2]);
    return platform::WriteFileAtomically(ready, library ? "loaded" : "refused") ? 0 : 2;
  }
  return 1;
}
