// What a path names on POSIX: its kind and identity from stat (never an open, which blocks on a
// FIFO), and the sweep of temporaries that interrupted writes left behind.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Files.h"

namespace tarvo::platform {

FileKind KindOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileKind::kMissing;
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

std::optional<FileId> IdentityOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int RemoveStaleTemporaries(const std::string& folder, std::string_view prefix,
                           int min_age_seconds) {
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  DIR* listing = fdopendir(dir);
  if (listing == nullptr) {
    close(dir);
    return 0;
  }
  const time_t now = time(nullptr);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
      names.emplace_back(name);
    }
  }
  int removed = 0;
  for (const std::string& name : names) {
    // Never through a link, never a FIFO's open: the file is opened only once lstat found a
    // regular file, and checked again on the open descriptor.
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held;
    const bool stale = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_ino == st.st_ino &&
                       now - held.st_mtime >= min_age_seconds && flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Removed while this process holds the lock, so no writer can have taken it in between.
    if (stale && unlinkat(dir, name.c_str(), 0) == 0) ++removed;
    close(fd);
  }
  closedir(listing);
  return removed;
}

}  // namespace tarvo::platform
