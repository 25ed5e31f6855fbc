// The POSIX RandomAccessFile: a descriptor read with pread. Shared by the files that open it and
// those that copy from it in bulk (CopyRange).
#pragma once

#include <errno.h>
#include <unistd.h>

#include "platform/Files.h"

namespace tarvo::platform {

class PosixRandomAccessFile : public RandomAccessFile {
 public:
  PosixRandomAccessFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixRandomAccessFile() override { close(fd_); }
  int fd() const { return fd_; }
  uint64_t Size() const override { return size_; }
  int64_t ReadAt(uint64_t offset, void* out, size_t n) override {
    auto* to = static_cast<char*>(out);
    size_t done = 0;
    while (done < n) {
      const ssize_t got = pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace tarvo::platform
