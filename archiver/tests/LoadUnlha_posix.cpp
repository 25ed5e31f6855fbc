/*
 * Loads libunlha32.so from the build's bin folder with dlopen and looks up its Unlha entry; the
 * wide entry is always refused here.
 */
#include <dlfcn.h>

#include "archiver/tests/LoadUnlha.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh::testing {

UnlhaEntry LoadUnlha(std::string* error) {
  const std::string path = tarvo::testing::BinDir() + "/libunlha32.so";
  // RTLD_NOW makes unresolved symbols fail the load here, and the handle is never closed.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    *error = "cannot load " + path + ": " + ::dlerror();
    return nullptr;
  }
  void* entry = ::dlsym(library, "Unlha");
  if (entry == nullptr) *error = "no entry Unlha in " + path;
  return reinterpret_cast<UnlhaEntry>(entry);
}

UnlhaWideEntry LoadUnlhaWide(std::string* error) {
  *error = "the library has a wide entry on Windows only";
  return nullptr;
}

}  // namespace tarvo::lzh::testing
