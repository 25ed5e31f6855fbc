// Files on POSIX, shaped after the Windows calls the programs were written for: read-only is the
// absence of every write permission, and it is honoured as Windows honours it (no replacing, no
// deleting), also for root, whom the permission bits alone would not stop.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/posix/PosixStamp.h"

namespace tarvo::platform {
namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool IsReadOnly(const struct stat& st) {
  return (st.st_mode & kAnyWrite) == 0;
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ReadWriteContent(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// Copies the rest of `from` to `to`. The kernel copies without a round trip through this
// process where it can; where it cannot (another file system on an older kernel, a file system
// without support), plain reads and writes carry on from where it stopped. Files that report
// no size (pseudo files) are read, since their size says nothing about their content.
bool CopyContent(int from, int to, off_t size) {
  if (size > 0) {
    for (;;) {
      const ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
      if (n == 0) return true;
      if (n > 0) continue;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
          errno != EPERM) {
        return false;
      }
      break;
    }
  }
  return ReadWriteContent(from, to);
}

// A random name beginning with `prefix`.
std::string RandomName(std::string_view prefix) {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
  static const char kHex[] = "0123456789abcdef";
  std::string name(prefix);
  uint64_t bits = random();
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 15];
  return name;
}

// Opens a file to copy from and reads its facts into `st`: the descriptor, or -1 when it cannot
// be opened or is no regular file. The open never blocks: a FIFO would wait for a writer for
// ever, so the path is opened without blocking and its kind checked on the descriptor before a
// byte is read. Devices (an endless /dev/zero), sockets and folders are refused the same way.
int OpenCopySource(const std::string& path, struct stat& st) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Regular files read the same either way; later reads need no special care.
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd.Release();
}

// Keeps errno across clean-up calls, so the caller learns why the operation itself failed.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }

 private:
  int saved_;
};

// Fills `out` with the rest of `in`, gives it the source's time stamps and `mode`, with `sync`
// flushes it to the disk (before a rename makes it the backup), and closes it.
bool FinishCopy(int in, const struct stat& src, Fd& out, mode_t mode, bool sync = false) {
  const struct timespec times[2] = {src.st_atim, src.st_mtim};
  return CopyContent(in, out.get(), src.st_size) && futimens(out.get(), times) == 0 &&
         fchmod(out.get(), mode) == 0 && (!sync || fsync(out.get()) == 0) &&
         close(out.Release()) == 0;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

bool CreateFolders(const std::string& path) {
  if (path.empty() || FolderExists(path)) return true;
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  parent = FolderPart(parent);
  if (!parent.empty() && parent != path && !CreateFolders(parent)) return false;
  return mkdir(path.c_str(), 0777) == 0 || FolderExists(path);
}

bool MakeExecutable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // Execute for each class that may read: x for r, shifted two bits down.
  const mode_t add = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
  return chmod(path.c_str(), (st.st_mode & 07777) | add) == 0;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint32_t> GetAttributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return IsReadOnly(st) ? kAttrReadOnly : 0u;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~kAnyWrite;
  } else if (IsReadOnly(st)) {
    mode |= S_IWUSR;
  }
  return mode == (st.st_mode & 07777) || chmod(path.c_str(), mode) == 0;
}

bool CopyFile(const std::string& from, const std::string& to, bool replace) {
  struct stat src;
  Fd in(OpenCopySource(from, src));
  if (in.get() < 0) return false;
  struct stat dst;
  // Without `replace` the exclusive create refuses an existing target by itself.
  if (replace && stat(to.c_str(), &dst) == 0 && (S_ISDIR(dst.st_mode) || IsReadOnly(dst))) {
    return false;
  }
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  Fd out(open(to.c_str(), flags, S_IRUSR | S_IWUSR));
  if (out.get() < 0) return false;
  const bool ok = FinishCopy(in.get(), src, out, src.st_mode & 07777);
  if (!ok) unlink(to.c_str());
  return ok;
}

bool ReplaceWithCopy(const std::string& from, const std::string& to, bool clear_attributes) {
  struct stat src;
  Fd in(OpenCopySource(from, src));
  if (in.get() < 0) return false;
  const std::string folder = FolderPart(to);
  std::string temp;
  int fd = -1;
  while (fd < 0) {
    temp = JoinPath(folder, RandomName(kCopyTemporaryPrefix));
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno != EEXIST) return false;
  }
  Fd out(fd);
  // Held until the temporary is renamed or removed: the lock tells a later sweep
  // (RemoveStaleTemporaries) that a living process is writing this file.
  flock(out.get(), LOCK_EX | LOCK_NB);
  Fd lock(dup(out.get()));
  mode_t mode = src.st_mode & 07777;
  if (clear_attributes && (mode & kAnyWrite) == 0) mode |= S_IWUSR;
  // Only a rename touches `to`; here a read-only target is no obstacle, as the folder decides.
  // The data reaches the disk before the rename and the rename before the caller counts the
  // file as backed up: a power cut never leaves an empty "fresh" copy in the old one's place.
  const bool ok =
      FinishCopy(in.get(), src, out, mode, true) && rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) {
    KeepErrno keep;
    unlink(temp.c_str());
    return false;
  }
  // The copy is in place once renamed: a folder that cannot be flushed (a file system that does
  // not sync folders) leaves only a power cut's window, and a failure here would claim that `to`
  // is still the old copy.
  static_cast<void>(FlushFolderOf(to));
  return true;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) {
    // Another file system: as Windows does, copy and then remove the original.
    if (!CopyFile(from, to, false)) return false;
    if (unlink(from.c_str()) == 0) return true;
    unlink(to.c_str());
    return false;
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without RENAME_NOREPLACE: a hard link fails when the target exists.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
  }
  return false;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (!S_ISLNK(st.st_mode) && IsReadOnly(st)) return false;
  return unlink(path.c_str()) == 0;
}

bool FileInUse(const std::string& path) {
  // Only a regular file is opened at all: opening a FIFO (even without blocking) would wake a
  // writer waiting on it, and a device has no "in use" to test.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return true;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // Closing the file releases the lock again.
  return flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

std::string TemporaryFileName(const std::string& folder, std::string_view prefix) {
  for (;;) {
    const std::string path = JoinPath(folder, RandomName(prefix));
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
}

Status WriteFileAtomically(const std::string& path, std::string_view data) {
  struct stat old;
  mode_t mode = 0666 & ~CurrentUmask();
  if (stat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode) || IsReadOnly(old)) {
      // Refused here as Windows refuses it, also for root: in the words of the system.
      errno = S_ISDIR(old.st_mode) ? EISDIR : S_ISREG(old.st_mode) ? EACCES : EINVAL;
      return Status::FromLastError();
    }
    mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Status::FromLastError();
  }
  std::string temp = TemporaryFileName(FolderPart(path), "." + FileNamePart(path) + ".tmp-");
  Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0) return Status::FromLastError();
  const bool ok = WriteAll(fd.get(), data) && fchmod(fd.get(), mode) == 0 && fsync(fd.get()) == 0 &&
                  close(fd.Release()) == 0 && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const Status failed = Status::FromLastError();
    unlink(temp.c_str());
    return failed;
  }
  // Renamed, so `path` is the new file: as for ReplaceWithCopy, a failed flush of the folder is
  // no failure of the write, which would say the old file stayed.
  static_cast<void>(FlushFolderOf(path));
  return Status();
}

FileStamp StampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileStamp();
  return StampFromStat(st);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  // Not blocking: a FIFO put in the file's place must not hold the reader in open().
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Read straight into the buffer, sized for the file as it is now plus room to see its end
  // (or a growth while reading) without a further allocation.
  content.clear();
  size_t used = 0;
  for (;;) {
    if (content.size() - used < 4096) {
      content.resize(
          std::max<size_t>(used + static_cast<size_t>(st.st_size) + 4096, content.size() * 2));
    }
    const ssize_t n = read(fd.get(), content.data() + used, content.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    used += static_cast<size_t>(n);
  }
  content.resize(used);
  return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
  return std::string(ansi);
}
std::string Utf8ToAnsi(std::string_view utf8) {
  return std::string(utf8);
}

}  // namespace tarvo::platform
