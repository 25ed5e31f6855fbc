/*
 * Serves reads at absolute offsets, either from a memory block owned by the caller or from a file.
 * FileSource keeps one 64 KiB window of the file. A read copies whatever the window covers and
 * refills the window at the first byte it lacks. Any remainder of at least a window's size goes
 * straight into the caller's buffer. A negative result from the file marks the source failed and
 * counts as zero bytes, which cuts the read short.
 */
#include "archiver/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace tarvo::lzh {
namespace {

constexpr size_t kWindow = 64 * 1024;

}  // namespace

size_t MemorySource::ReadAt(uint64_t offset, void* out, size_t n) {
  if (offset >= size_) return 0;
  // offset is below size_ here, so the narrowing cast loses nothing.
  const size_t available = size_ - static_cast<size_t>(offset);
  const size_t count = n < available ? n : available;
  if (count > 0) std::memcpy(out, data_ + offset, count);
  return count;
}

std::unique_ptr<FileSource> FileSource::Open(const std::string& path) {
  std::unique_ptr<platform::RandomAccessFile> file = platform::RandomAccessFile::Open(path);
  if (!file) return nullptr;
  return std::unique_ptr<FileSource>(new FileSource(std::move(file)));
}

std::unique_ptr<FileSource> FileSource::Of(std::unique_ptr<platform::RandomAccessFile> file) {
  if (!file) return nullptr;
  return std::unique_ptr<FileSource>(new FileSource(std::move(file)));
}

size_t FileSource::ReadFromFile(uint64_t offset, void* out, size_t n) {
  const int64_t got = file_->ReadAt(offset, out, n);
  if (got < 0) {
    failed_ = true;
    return 0;
  }
  return static_cast<size_t>(got);
}

size_t FileSource::ReadAt(uint64_t offset, void* out, size_t n) {
  // A read at or past the end, or of zero bytes, returns 0 without touching the file.
  if (offset >= Size() || n == 0) return 0;
  auto* to = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    if (at >= window_offset_ && at < window_offset_ + window_.size()) {
      const size_t from = static_cast<size_t>(at - window_offset_);
      const size_t take = std::min(n - done, window_.size() - from);
      std::memcpy(to + done, window_.data() + from, take);
      done += take;
      continue;
    }
    // Example: a 100 KiB read outside the window goes to the file in one call and leaves the
    // window as it was.
    if (n - done >= kWindow) return done + ReadFromFile(at, to + done, n - done);
    // Resizing to kWindow and then to the count actually read leaves the window holding exactly
    // the bytes read. Near the end of the file the window is smaller, and an empty window ends the
    // loop.
    window_.resize(kWindow);
    window_.resize(ReadFromFile(at, window_.data(), kWindow));
    window_offset_ = at;
    if (window_.empty()) break;
  }
  return done;
}

}  // namespace tarvo::lzh
