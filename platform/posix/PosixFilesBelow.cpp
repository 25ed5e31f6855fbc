// Random-access reading and creating files below a folder on POSIX. The walk below a folder goes
// one part at a time through descriptors (openat with O_NOFOLLOW), so a symbolic link planted on
// the way is met, never followed; a new file is written through a small buffer and its time and
// mode are set on the descriptor, not on whatever its path leads to by then.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/FilesBelow.h"
#include "platform/posix/PosixRandomAccessFile.h"

namespace tarvo::platform {
namespace {

// Opens the folder `name` in `folder`, creating it when missing, never through a link.
Placement OpenFolderIn(int folder, const std::string& name, int* out, std::string* reason) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(folder, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    if (mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
      *reason = "cannot create the folder";
      return Placement::kFailed;
    }
    fd = openat(folder, name.c_str(), kFlags);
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

// Walks the first `count` of `parts` below `root`; the descriptor of the last folder in `*out`.
Placement WalkBelow(const std::string& root, const std::vector<std::string>& parts, size_t count,
                    int* out, std::string* reason) {
  int folder = open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *reason = "cannot open the destination";
    return Placement::kFailed;
  }
  for (size_t i = 0; i < count; ++i) {
    int next = -1;
    const Placement p = OpenFolderIn(folder, parts[i], &next, reason);
    close(folder);
    if (p != Placement::kDone) return p;
    folder = next;
  }
  *out = folder;
  return Placement::kDone;
}

// A name for the temporary file a new file is written to, beside its target: hidden, short enough
// for any target name, never one a member of an archive is likely to have.
// Unique enough from the process, the time and a count; O_EXCL settles any clash. (No <random>:
// this code is linked into the extractor stub, whose size counts.)
std::string TemporaryName() {
  static uint64_t count = 0;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t bits = (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^
                  (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++count * 0x9E3779B97F4A7C15ull);
  static const char kHex[] = "0123456789abcdef";
  std::string name = ".tarvo-";
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 15];
  return name + ".tmp";
}

// Written to a temporary file beside its name and put in place by Close, so a failed write or a
// member whose check fails leaves the file that held the name as it was. Keeps the descriptor of
// the folder it was made in, so the rename and Discard act on this very folder even when a link
// has since replaced a folder on the way.
class PosixNewFile : public BufferedNewFile {
 public:
  PosixNewFile(int fd, int folder, std::string temp, std::string name)
      : fd_(fd), folder_(folder), temp_(std::move(temp)), name_(std::move(name)) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) {
      close(fd_);
      unlinkat(folder_, temp_.c_str(), 0);
    }
    close(folder_);
  }

  bool SetModifiedTime(int64_t unix_time) override {
    if (fd_ < 0 || !Flush()) return false;
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(unix_time);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return futimens(fd_, times) == 0;
  }

  bool SetMode(uint16_t mode) override {
    return fd_ >= 0 && Flush() && fchmod(fd_, static_cast<mode_t>(mode & 0777)) == 0;
  }

  bool Close(bool sync) override {
    if (fd_ < 0) return false;
    bool ok = Flush();
    if (ok && sync) ok = fsync(fd_) == 0;
    if (close(fd_) != 0) ok = false;
    fd_ = -1;
    // Only a regular file (or nothing) is replaced; a link or folder that took the name in the
    // meantime stays, and the rename would never write through it anyway.
    struct stat st;
    if (ok && fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode)) {
      ok = false;
    }
    ok = ok && renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0;
    if (!ok) {
      unlinkat(folder_, temp_.c_str(), 0);
      return false;
    }
    placed_ = true;
    if (sync) fsync(folder_);
    return true;
  }

  void Discard() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    unlinkat(folder_, placed_ ? name_.c_str() : temp_.c_str(), 0);
  }

 private:
  bool IsOpen() const override { return fd_ >= 0; }

  bool WriteOut(const char* data, size_t n) override {
    while (n > 0) {
      const ssize_t done = write(fd_, data, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += done;
      n -= static_cast<size_t>(done);
    }
    return true;
  }

  int fd_;
  int folder_;
  std::string temp_;
  std::string name_;
  bool placed_ = false;
};

}  // namespace

std::unique_ptr<RandomAccessFile> RandomAccessFile::Open(const std::string& path) {
  // Not blocking: a FIFO in the archive's place must not hold the reader in open().
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  const int error = fstat(fd, &st) != 0 ? errno
                    // A folder, a FIFO or a device opens, but is no file to read from.
                    : S_ISREG(st.st_mode) ? 0
                    : S_ISDIR(st.st_mode) ? EISDIR
                                          : EINVAL;
  if (error != 0) {
    close(fd);
    errno = error;
    return nullptr;
  }
  return std::make_unique<PosixRandomAccessFile>(fd, static_cast<uint64_t>(st.st_size));
}

Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                             std::string* reason) {
  const std::vector<std::string> parts = RelativeParts(relative);
  int folder = -1;
  const Placement p = WalkBelow(root, parts, parts.size(), &folder, reason);
  if (p == Placement::kDone) close(folder);
  return p;
}

FileKind KindBelow(const std::string& root, const std::string& relative) {
  const std::vector<std::string> parts = RelativeParts(relative);
  if (parts.empty()) return FileKind::kMissing;
  int folder = open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
    const int next =
        openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    close(folder);
    if (next < 0) return error == ENOENT ? FileKind::kMissing : FileKind::kOther;
    folder = next;
  }
  if (folder < 0) return FileKind::kMissing;
  struct stat st;
  const bool found = fstatat(folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(folder);
  if (!found) return FileKind::kMissing;
  return S_ISREG(st.st_mode)   ? FileKind::kRegular
         : S_ISDIR(st.st_mode) ? FileKind::kFolder
                               : FileKind::kOther;
}

std::unique_ptr<NewFile> NewFile::CreateBelow(const std::string& root, const std::string& relative,
                                              Placement* placement, std::string* reason) {
  const std::vector<std::string> parts = RelativeParts(relative);
  if (parts.empty()) {
    *reason = "no file name";
    *placement = Placement::kFailed;
    return nullptr;
  }
  int folder = -1;
  *placement = WalkBelow(root, parts, parts.size() - 1, &folder, reason);
  if (*placement != Placement::kDone) return nullptr;
  const std::string& name = parts.back();
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) {
      *reason =
          S_ISLNK(st.st_mode) ? "a symbolic link has its name" : "something else has its name";
      close(folder);
      *placement = Placement::kRefused;
      return nullptr;
    }
  }
  // Written beside the name and renamed over it once complete (Close): an older file there is
  // replaced whole, never written into (it may be read-only or have other links), and stays as
  // it was when the new one fails. O_EXCL never follows a link at the temporary's name.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = TemporaryName();
    fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    close(folder);
    *reason = "cannot create the file";
    *placement = Placement::kFailed;
    return nullptr;
  }
  return std::make_unique<PosixNewFile>(fd, folder, temp, name);
}

}  // namespace tarvo::platform
