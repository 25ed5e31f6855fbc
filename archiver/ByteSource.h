// Random-access byte sources for the archive readers: a file or a block of memory, read at absolute
// offsets so that a reader never needs the whole archive in memory. The file comes from the
// platform core (platform/Files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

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

// A file, read through a window: walking the headers of an archive of many small members costs
// one system call per window, not one per header. Large reads go straight to the caller.
class FileSource : public ByteSource {
 public:
  // nullptr when the file cannot be opened for reading or is no regular file
  // (platform::RandomAccessFile::Open).
  static std::unique_ptr<FileSource> Open(const std::string& path);
  // Reads `file`, already open (the archive a writer holds, through its own reader).
  static std::unique_ptr<FileSource> Of(std::unique_ptr<platform::RandomAccessFile> file);
  size_t ReadAt(uint64_t offset, void* out, size_t n) override;
  uint64_t Size() const override { return file_->Size(); }
  bool failed() const override { return failed_; }

 private:
  explicit FileSource(std::unique_ptr<platform::RandomAccessFile> file) : file_(std::move(file)) {}
  size_t ReadFromFile(uint64_t offset, void* out, size_t n);
  std::unique_ptr<platform::RandomAccessFile> file_;
  bool failed_ = false;
  std::vector<uint8_t> window_;  // bytes of the file from window_offset_
  uint64_t window_offset_ = 0;
};

}  // namespace tarvo::lzh
