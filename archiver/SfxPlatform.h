// What the self-extracting conversion needs to know of the system: the folder of the module this
// code is linked into, and the stub file of each kind. One implementation per system
// (SfxPlatform_posix.cpp, SfxPlatform_win32.cpp).
#pragma once

#include <string>

namespace tarvo::lzh::internal {

// The folder of the library or program that holds this code, ending in a separator; empty when
// it cannot be found.
std::string ModuleFolder();
// The stub's file name for a kind.
const char* StubFileName(bool gui);

}  // namespace tarvo::lzh::internal
