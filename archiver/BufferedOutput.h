// The archive file an add writes, through a buffer so that headers and small members cost no
// system call of their own. A header patched while it is still in the buffer is patched there.
// Writing starts at `start` (where the file is positioned already).
//
// One byte may be held back (HoldByte): the file gets 0 there, whatever is written, until
// ReleaseHeldByte writes the real value. Members appended in place use it for the end byte of
// the old archive, so that the archive reads as the old one until the new members are whole.
//
// Once any write fails every later one fails too, so a caller may check once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo::platform {
class RandomAccessFile;
class ReadWriteFile;
}  // namespace tarvo::platform

namespace tarvo::lzh {

class BufferedOutput {
 public:
  explicit BufferedOutput(platform::ReadWriteFile& out, uint64_t start = 0);

  void HoldByte(uint64_t offset) { held_at_ = offset; }
  // Writes the held byte's real value into the file (the caller syncs).
  [[nodiscard]] bool ReleaseHeldByte();
  // The value written at the held byte's place, which the file does not have yet.
  uint8_t held_value() const { return held_value_; }

  uint64_t position() const { return flushed_ + buffer_.size(); }

  [[nodiscard]] bool Write(const void* data, size_t n);
  [[nodiscard]] bool Flush();
  // Overwrites `n` bytes written earlier at `offset`; the output goes on at its end.
  [[nodiscard]] bool Patch(uint64_t offset, const void* data, size_t n);
  // Cuts the output back to its first `size` bytes.
  [[nodiscard]] bool CutTo(uint64_t size);
  // Appends `length` bytes of `in` from `offset`, in bulk.
  [[nodiscard]] bool CopyFrom(platform::RandomAccessFile& in, uint64_t offset, uint64_t length);

 private:
  // Writes `n` bytes that belong at `offset` (where the file is positioned), the held byte as 0.
  bool WriteToFile(uint64_t offset, const void* data, size_t n);

  platform::ReadWriteFile& out_;
  std::vector<uint8_t> buffer_;  // the bytes after the first flushed_ ones
  uint64_t flushed_ = 0;
  bool failed_ = false;
  std::optional<uint64_t> held_at_;
  uint8_t held_value_ = 0;
};

}  // namespace tarvo::lzh
