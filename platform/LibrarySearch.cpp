// The search for run-time libraries, the same on every system: the folders come from the
// system's implementation (LibraryFolders), the choice among them is made here once, so the
// runner's load and the settings program's "is the archiver there?" can never disagree.
#include "platform/Platform.h"

namespace tarvo::platform {

std::string FindLibrary(const std::string& file_name, const std::vector<std::string>& folders) {
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find_first_of("/\\:") != std::string::npos) {
    return "";
  }
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;  // an empty folder would mean the current directory
    const std::string path = JoinPath(folder, file_name);
    if (FileExists(path)) return path;
  }
  return "";
}

}  // namespace tarvo::platform
