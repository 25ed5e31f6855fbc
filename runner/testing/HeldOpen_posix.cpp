/*
 * Holds a file under an exclusive, non-blocking flock for as long as the object lives, keeping the
 * descriptor in handle_.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>

#include "runner/testing/HeldOpen.h"

namespace tarvo::runner::testing {

HeldOpen::HeldOpen(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  // Stored as fd + 1 so that descriptor 0 is not null, which held() would read as not held.
  handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}

void HeldOpen::Release() {
  if (handle_ == nullptr) return;
  close(static_cast<int>(reinterpret_cast<intptr_t>(handle_) - 1));
  handle_ = nullptr;
}

}  // namespace tarvo::runner::testing
