// The Win32 RandomAccessFile: a handle read at offsets (overlapped reads). Shared by the files
// opened by name and the archive file's second handle on itself (ReadWriteFile::Reader).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/Files.h"

namespace tarvo::platform {

class Win32RandomAccessFile : public RandomAccessFile {
 public:
  Win32RandomAccessFile(HANDLE file, uint64_t size) : file_(file), size_(size) {}
  ~Win32RandomAccessFile() override { CloseHandle(file_); }
  uint64_t Size() const override { return size_; }
  int64_t ReadAt(uint64_t offset, void* out, size_t n) override {
    auto* to = static_cast<char*>(out);
    size_t done = 0;
    while (done < n) {
      const uint64_t at = offset + done;
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file_, to + done, want, &got, &where)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<int64_t>(done);
  }

 private:
  HANDLE file_;
  uint64_t size_;
};

}  // namespace tarvo::platform
