/*
 * Creates folders and files below a chosen destination on POSIX by walking one name at a time with
 * descriptor-relative calls (openat, mkdirat, fstatat), so no step follows a symbolic link or
 * resolves a full path again. Parts splits the relative name. WalkBelow opens the root and then
 * each folder through OpenFolderIn, closing each parent as it goes. CreateFileBelow finishes with
 * an exclusive create in the last folder. That folder's descriptor stays in CreatedFile until
 * ReleaseCreated, so RemoveCreated can unlink the file by name in that same folder.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archiver/FileSystem.h"

namespace tarvo::lzh::fileaccess::internal {
namespace {

// Splits on '/' and drops empty pieces, so "a//b/" gives {"a", "b"} and "" gives no parts; the
// loop runs to size() inclusive so the piece after the last slash is kept.
std::vector<std::string> Parts(const std::string& relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = relative.find('/', start);
    const size_t end = slash == std::string::npos ? relative.size() : slash;
    if (end > start) parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Opens the folder `name` in `folder`, creating it when missing, never through a link.
Placement OpenFolderIn(int folder, const std::string& name, int* out, std::string* reason) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(folder, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    // EEXIST is tolerated because the folder may appear between the failed open and mkdirat; the
    // second openat then checks what is really there.
    if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
      *reason = "cannot create the folder";
      return Placement::kFailed;
    }
    fd = ::openat(folder, name.c_str(), kFlags);
  }
  if (fd >= 0) {
    *out = fd;
    return Placement::kDone;
  }
  if (errno == ELOOP || errno == ENOTDIR) {
    *reason = "a symbolic link or a file lies on its way";
    return Placement::kRefused;
  }
  *reason = "cannot open the folder";
  return Placement::kFailed;
}

// Walks `parts` (all of them) below `root`; the descriptor of the last folder in `*out`.
Placement WalkBelow(const std::string& root, const std::vector<std::string>& parts, size_t count,
                    int* out, std::string* reason) {
  // The root is opened without O_NOFOLLOW, and an empty root means the current folder.
  int folder = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *reason = "cannot open the destination";
    return Placement::kFailed;
  }
  for (size_t i = 0; i < count; ++i) {
    int next = -1;
    // The parent is closed before the result is checked, so a failure leaks no descriptor; on
    // success the caller owns the descriptor left in *out.
    const Placement p = OpenFolderIn(folder, parts[i], &next, reason);
    ::close(folder);
    if (p != Placement::kDone) return p;
    folder = next;
  }
  *out = folder;
  return Placement::kDone;
}

}  // namespace

std::filesystem::path NativePath(const std::string& path) {
  return std::filesystem::path(path);
}

std::FILE* OpenFile(const std::string& path, bool write) {
  return std::fopen(path.c_str(), write ? "wb" : "rb");
}

bool SeekFile(std::FILE* file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool SyncFile(std::FILE* file) {
  return fsync(fileno(file)) == 0;
}

Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                             std::string* reason) {
  const auto parts = Parts(relative);
  int folder = -1;
  const Placement p = WalkBelow(root, parts, parts.size(), &folder, reason);
  if (p == Placement::kDone) ::close(folder);
  return p;
}

Placement CreateFileBelow(const std::string& root, const std::string& relative, CreatedFile* out,
                          std::string* reason) {
  const auto parts = Parts(relative);
  if (parts.empty()) {
    *reason = "no file name";
    return Placement::kFailed;
  }
  int folder = -1;
  // Only the folders are walked here; the last part is the file name, created below in the folder
  // that was reached.
  const Placement p = WalkBelow(root, parts, parts.size() - 1, &folder, reason);
  if (p != Placement::kDone) return p;
  const std::string& name = parts.back();
  struct stat st;
  // AT_SYMLINK_NOFOLLOW inspects the entry itself, so a link to a regular file still counts as a
  // link and is refused.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) {
      *reason =
          S_ISLNK(st.st_mode) ? "a symbolic link has its name" : "something else has its name";
      ::close(folder);
      return Placement::kRefused;
    }
    // Replaced, not written into: the old file may be read-only or have other links.
    ::unlinkat(folder, name.c_str(), 0);
  }
  // O_EXCL with O_NOFOLLOW fails if anything exists under the name by now, including when the
  // unlink above did not succeed, and that case is reported as kRefused.
  const int fd =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    const bool link = errno == ELOOP || errno == EEXIST;  // planted in the meantime
    if (fd >= 0) ::close(fd);
    ::close(folder);
    *reason = link ? "something else took its name" : "cannot create the file";
    return link ? Placement::kRefused : Placement::kFailed;
  }
  out->file = file;
  out->name = name;
  // The folder descriptor is kept open, not closed, so RemoveCreated and ReleaseCreated can use it
  // later.
  out->folder = folder;
  return Placement::kDone;
}

void RemoveCreated(const CreatedFile& file) {
  if (file.folder >= 0) ::unlinkat(file.folder, file.name.c_str(), 0);
}

void ReleaseCreated(CreatedFile* file) {
  if (file->folder >= 0) ::close(file->folder);
  file->folder = -1;
}

bool SetOpenFileTime(std::FILE* file, int64_t unix_time) {
  // Stdio data still buffered would otherwise be written after futimens and move the modification
  // time again.
  if (std::fflush(file) != 0) return false;
  struct timespec times[2];
  // Access and modification times both get the same whole-second value.
  times[0].tv_sec = static_cast<time_t>(unix_time);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return ::futimens(fileno(file), times) == 0;
}

bool SetOpenFileMode(std::FILE* file, uint16_t mode) {
  // Only the 0777 permission bits are passed on; setuid, setgid and sticky bits are dropped.
  return ::fchmod(fileno(file), static_cast<mode_t>(mode & 0777)) == 0;
}

}  // namespace tarvo::lzh::fileaccess::internal
