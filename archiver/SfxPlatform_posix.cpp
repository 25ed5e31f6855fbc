#include <dlfcn.h>

#include <string>

#include "archiver/SfxPlatform.h"

namespace tarvo::lzh::internal {

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// One console stub serves both kinds here: a Linux desktop has no counterpart of the Windows
// folder dialog that every system would share.
const char* StubFileName(bool /*gui*/) {
  return "SFXCON.STB";
}

}  // namespace tarvo::lzh::internal
