// The parts of the shared test support that differ by operating system, one file each
// (TestSupport_posix.cpp, TestSupport_win32.cpp), picked by CMake.
#pragma once

#include <string>

namespace tarvo::testing {

// True when permission bits stop this process from writing (POSIX, not root).
bool PermissionsBind();
// Gives the owner write permission on `folder` or takes it away; false when that fails.
bool SetFolderPermissions(const std::string& folder, bool writable);
// Sets or clears the file system's immutable flag of `folder`; false when that fails.
bool SetFolderImmutable(const std::string& folder, bool immutable);

}  // namespace tarvo::testing
