/*
 * Splits relative paths into their non-empty parts, and gathers small NewFile writes in memory
 * until they would overflow kBufferSize. A failed write-out sticks, and every later call fails.
 */
#include "platform/FilesBelow.h"

namespace tarvo::platform {

std::vector<std::string> RelativeParts(const std::string& relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets the part after the final slash be taken.
  while (start <= relative.size()) {
    const size_t slash = relative.find('/', start);
    const size_t end = slash == std::string::npos ? relative.size() : slash;
    if (end > start) parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool BufferedNewFile::Write(const void* data, size_t n) {
  if (!IsOpen() || failed_) return false;
  const auto* from = static_cast<const char*>(data);
  // Flushing first keeps earlier bytes ahead of this write.
  if (buffer_.size() + n > kBufferSize && !Flush()) return false;
  if (n >= kBufferSize) {
    failed_ = !WriteOut(from, n);
    return !failed_;
  }
  buffer_.insert(buffer_.end(), from, from + n);
  return true;
}

bool BufferedNewFile::Flush() {
  if (failed_ || !IsOpen()) return false;
  failed_ = !buffer_.empty() && !WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return !failed_;
}

}  // namespace tarvo::platform
