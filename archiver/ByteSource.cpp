#include "archiver/ByteSource.h"

#include <cstring>

namespace tarvo::lzh {

size_t MemorySource::ReadAt(uint64_t offset, void* out, size_t n) {
  if (offset >= size_) return 0;
  const size_t available = size_ - static_cast<size_t>(offset);
  const size_t count = n < available ? n : available;
  if (count > 0) std::memcpy(out, data_ + offset, count);
  return count;
}

}  // namespace tarvo::lzh
