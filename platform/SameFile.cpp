// Whether two paths name one file, the same way on every system: by the file system's identity
// when both exist, by the normalised path when neither does.
#include "platform/Platform.h"

namespace tarvo::platform {

bool SameFile(const std::string& a, const std::string& b) {
  const std::optional<FileId> ia = IdentityOf(a);
  const std::optional<FileId> ib = IdentityOf(b);
  if (ia && ib) return *ia == *ib;
  if (ia || ib) return false;
  return NormalisedPath(a) == NormalisedPath(b);
}

bool IsInFolder(const std::string& file, const std::string& folder) {
  const std::string part = FolderPart(file);
  std::string holder = part.empty() ? std::string(".") : part;
  // "C:" alone names the drive's current folder on Windows; its root is meant.
  if (holder.size() == 2 && holder[1] == ':') holder += kPathSeparator;
  return SameFile(holder, folder);
}

}  // namespace tarvo::platform
