/*
 * Reads the running program's path from /proc/self/exe; it is empty when readlink fails or fills
 * all 4096 bytes, where the path may be cut.
 */
#include <unistd.h>

#include "archiver/sfx/SfxStub.h"

namespace tarvo::lzh::sfx {

std::string SelfPath() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  return path;
}

}  // namespace tarvo::lzh::sfx
