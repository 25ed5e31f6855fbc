#include <unistd.h>

#include "archiver/FileSystem.h"

namespace tarvo::lzh::fileaccess::internal {

std::FILE* OpenFile(const std::string& path, bool write) {
  return std::fopen(path.c_str(), write ? "wb" : "rb");
}

bool SeekFile(std::FILE* file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool SyncFile(std::FILE* file) {
  return fsync(fileno(file)) == 0;
}

}  // namespace tarvo::lzh::fileaccess::internal
