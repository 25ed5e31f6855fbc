#include <stdexcept>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestSupportSystem.h"

namespace tarvo::testing {

std::string NativePath(std::string_view unix_path) {
  std::string out = "Z:";
  for (char c : unix_path) out += (c == '/') ? '\\' : c;
  return out;
}

// Permission bits do not stop a Windows program under wine run by root; the folder is made
// immutable instead.
bool PermissionsBind() {
  return false;
}

bool SetFolderPermissions(const std::string&, bool) {
  return false;
}

// Runs the Linux chattr program on the folder; wine starts Linux programs given by their path.
bool SetFolderImmutable(const std::string& folder, bool immutable) {
  std::string unix_path = folder;
  if (unix_path.rfind("Z:", 0) == 0 || unix_path.rfind("z:", 0) == 0) {
    unix_path.erase(0, 2);
  } else {
    return false;  // only folders of the Linux root drive have a known Linux path
  }
  for (char& c : unix_path) {
    if (c == '\\') c = '/';
  }
  try {
    ChildProcess chattr("Z:\\usr\\bin\\chattr", {immutable ? "+i" : "-i", unix_path});
    return chattr.WaitFor(std::chrono::seconds(30)) && chattr.Wait() == 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace tarvo::testing
