/*
 * Loads UNLHA32.DLL from the build's bin folder with LoadLibraryA and looks up the narrow Unlha or
 * the wide UnlhaW entry by name. Neither function frees the module, so it stays loaded.
 */
#include <windows.h>

#include "archiver/tests/LoadUnlha.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh::testing {

UnlhaEntry LoadUnlha(std::string* error) {
  const std::string path = tarvo::testing::BinDir() + "\\UNLHA32.DLL";
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    *error = "cannot load " + path;
    return nullptr;
  }
  FARPROC entry = GetProcAddress(library, "Unlha");
  if (entry == nullptr) *error = "no entry Unlha in " + path;
  // The untyped FARPROC goes through void* before it becomes the entry's function type.
  return reinterpret_cast<UnlhaEntry>(reinterpret_cast<void*>(entry));
}

UnlhaWideEntry LoadUnlhaWide(std::string* error) {
  const std::string path = tarvo::testing::BinDir() + "\\UNLHA32.DLL";
  // Loading the same path again only raises the module's reference count, so no second copy is
  // loaded.
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    *error = "cannot load " + path;
    return nullptr;
  }
  FARPROC entry = GetProcAddress(library, "UnlhaW");
  if (entry == nullptr) *error = "no entry UnlhaW in " + path;
  return reinterpret_cast<UnlhaWideEntry>(reinterpret_cast<void*>(entry));
}

}  // namespace tarvo::lzh::testing
