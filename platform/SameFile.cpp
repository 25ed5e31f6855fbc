// Whether two paths name one file, the same way on every system: by the file system's identity
// when both exist, by the normalised path when neither does.
#include "platform/Platform.h"

namespace tarvo::platform {

bool SameFile(const std::string& a_as_given, const std::string& b_as_given) {
  // A bare drive is its root here: "D:" as a backup folder means D:\, not whatever folder of D:
  // the process happens to stand in.
  const std::string a = BareDriveAsRoot(a_as_given);
  const std::string b = BareDriveAsRoot(b_as_given);
  const std::optional<FileId> ia = IdentityOf(a);
  const std::optional<FileId> ib = IdentityOf(b);
  if (ia && ib) return *ia == *ib;
  if (ia || ib) return false;
  return NormalisedPath(a) == NormalisedPath(b);
}

bool IsInFolder(const std::string& file, const std::string& folder) {
  const std::string part = FolderPart(file);
  // "C:x.txt" lies in the root of C: as the user means it (SameFile reads a bare drive so).
  return SameFile(part.empty() ? std::string(".") : part, folder);
}

}  // namespace tarvo::platform
