/*
 * Collects output in a memory buffer of up to 256 KiB and writes it to the file only on Flush or
 * when a write would overflow it, so position() is always flushed_ plus the buffered count.
 * Buffered and large writes reach the file through WriteToFile, which writes 0 in place of the
 * held byte and records its real value for ReleaseHeldByte. Patch and CutTo work inside the buffer
 * when the range is still there; otherwise they go to the file. A failure sets failed_, which the
 * public calls check before touching the file, either directly or through Flush.
 */
#include "archiver/BufferedOutput.h"

#include <cstring>

#include "platform/Files.h"

namespace tarvo::lzh {
namespace {

constexpr size_t kWriteBuffer = 256 * 1024;

}  // namespace

BufferedOutput::BufferedOutput(platform::ReadWriteFile& out, uint64_t start)
    : out_(out), flushed_(start) {
  // Reserving the full size up front means the buffer never reallocates, since Write keeps buffer_
  // at or below kWriteBuffer.
  buffer_.reserve(kWriteBuffer);
}

bool BufferedOutput::ReleaseHeldByte() {
  // Flushing first makes sure the held byte has passed WriteToFile, which is where held_value_ is
  // captured. Without a held byte this returns false and does not mark the output failed.
  if (!Flush() || !held_at_) return false;
  const uint64_t at = *held_at_;
  held_at_.reset();
  // Seeking back to flushed_ lets later writes keep appending at the output's end.
  if (!out_.Seek(at) || !out_.Write(&held_value_, 1) || !out_.Seek(flushed_)) {
    return failed_ = true, false;
  }
  return true;
}

bool BufferedOutput::Write(const void* data, size_t n) {
  if (failed_) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  // Example: with 200 KiB buffered, a 100 KiB write flushes the buffer and is then buffered
  // itself. A 300 KiB write flushes and goes straight to the file.
  if (buffer_.size() + n > kWriteBuffer) {
    if (!Flush()) return false;
    if (n >= kWriteBuffer) {
      if (!WriteToFile(flushed_, p, n)) return failed_ = true, false;
      flushed_ += n;
      return true;
    }
  }
  buffer_.insert(buffer_.end(), p, p + n);
  return true;
}

bool BufferedOutput::Flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  if (!WriteToFile(flushed_, buffer_.data(), buffer_.size())) return failed_ = true, false;
  flushed_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool BufferedOutput::Patch(uint64_t offset, const void* data, size_t n) {
  if (failed_) return false;
  // The in-buffer path needs the whole range among the unflushed bytes. A range that straddles
  // flushed_ flushes everything and is patched in the file.
  if (offset >= flushed_ && offset + n <= position()) {
    std::memcpy(buffer_.data() + (offset - flushed_), data, n);
    return true;
  }
  if (!Flush() || !out_.Seek(offset) || !WriteToFile(offset, data, n) || !out_.Seek(flushed_)) {
    return failed_ = true, false;
  }
  return true;
}

// Cutting inside the buffer only shrinks the buffer; otherwise the buffer is dropped and the file
// is truncated.
bool BufferedOutput::CutTo(uint64_t size) {
  if (failed_) return false;
  if (size >= flushed_) {
    buffer_.resize(static_cast<size_t>(size - flushed_));
    return true;
  }
  buffer_.clear();
  if (!out_.Seek(size) || !out_.Truncate(size)) return failed_ = true, false;
  flushed_ = size;
  return true;
}

bool BufferedOutput::CopyFrom(platform::RandomAccessFile& in, uint64_t offset, uint64_t length) {
  if (!Flush()) return false;
  if (!platform::CopyRange(in, offset, length, out_)) return failed_ = true, false;
  // flushed_ advances by length, so later writes continue right after the copied range.
  flushed_ += length;
  return true;
}

bool BufferedOutput::WriteToFile(uint64_t offset, const void* data, size_t n) {
  // The write goes through unchanged unless the held offset falls in [offset, offset+n). Example:
  // with held_at_ 1000, a 50-byte write at 980 writes 20 bytes, then a zero, then 29 bytes, and
  // keeps byte 20 in held_value_.
  if (!held_at_ || *held_at_ < offset || *held_at_ >= offset + n) return out_.Write(data, n);
  const size_t at = static_cast<size_t>(*held_at_ - offset);
  const auto* p = static_cast<const uint8_t*>(data);
  held_value_ = p[at];
  const uint8_t zero = 0;
  return out_.Write(p, at) && out_.Write(&zero, 1) && out_.Write(p + at + 1, n - at - 1);
}

}  // namespace tarvo::lzh
