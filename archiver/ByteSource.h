// Random-access byte sources for the archive readers: a file or a block of memory, read at absolute
// offsets so that a reader never needs the whole archive in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::lzh {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `n` bytes from `offset` into `out` and returns how many it copied: fewer than `n`
  // only at the end of the data (0 past it) or on a read error, which `failed()` then reports.
  virtual size_t ReadAt(uint64_t offset, void* out, size_t n) = 0;
  virtual uint64_t Size() const = 0;
  virtual bool failed() const { return false; }
};

// Bytes owned by the caller, who keeps them alive while the source is used.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  size_t ReadAt(uint64_t offset, void* out, size_t n) override;
  uint64_t Size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace tarvo::lzh
