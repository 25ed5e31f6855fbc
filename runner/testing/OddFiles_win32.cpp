#include "runner/testing/OddFiles.h"

namespace tarvo::runner::testing {

std::vector<std::string> NonRegularFiles(const std::string&) {
  return {"NUL", "CON"};
}

// Wine makes symbolic links that its own file calls do not follow as Windows does, so the link
// cases are left to the POSIX build, where links are the system's everyday spelling.
bool MakeSymbolicLink(const std::string&, const std::string&) {
  return false;
}

}  // namespace tarvo::runner::testing
