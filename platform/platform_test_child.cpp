// The second process of the platform tests.
//
//   platform_test_child lock NAME READY_FILE
//     takes the single-instance lock NAME; writes "held" or "refused" into READY_FILE; while it
//     holds the lock it waits to be killed, otherwise it ends with 3.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Platform.h"

namespace platform = tarvo::platform;

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "lock") == 0) {
    auto lock = platform::InstanceLock::Acquire(argv[2]);
    // Written beside and renamed, so the test never reads a half-written answer.
    const std::string ready = argv[3];
    if (!platform::WriteFileAtomically(ready, lock ? "held" : "refused")) return 2;
    if (!lock) return 3;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return 1;
}
