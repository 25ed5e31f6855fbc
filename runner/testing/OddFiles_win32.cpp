#include <windows.h>

#include "platform/win32/WideText.h"
#include "runner/testing/OddFiles.h"

namespace tarvo::runner::testing {

std::vector<std::string> NonRegularFiles(const std::string&) {
  return {"NUL", "CON"};
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  const DWORD flags =
      GetFileAttributesW(platform::win32::Widen(target).c_str()) & FILE_ATTRIBUTE_DIRECTORY
          ? SYMBOLIC_LINK_FLAG_DIRECTORY
          : 0;
  return CreateSymbolicLinkW(platform::win32::Widen(link).c_str(),
                             platform::win32::Widen(target).c_str(), flags) != 0;
}

}  // namespace tarvo::runner::testing
