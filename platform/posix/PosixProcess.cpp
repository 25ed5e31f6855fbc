// Single-instance lock, the settings file's write lock and run-time libraries on POSIX.
//
// The locks are flock on a file: the kernel drops it when the process ends in any way, which is
// what a named mutex gives on Windows. The files themselves stay; it is the lock, not their
// content, that marks a living holder.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"

#ifndef TARVO_LIBRARY_ARCHITECTURE
#define TARVO_LIBRARY_ARCHITECTURE ""
#endif

namespace tarvo::platform {
namespace {

std::string SystemError(const std::string& what, int error) {
  return what + ": " + strerror(error);
}

// Opens `folder` without following a link and checks that it is a folder of this user that
// nobody else may enter. With `make` the folder is created (0700) when missing and a folder of
// ours that is open to others is closed to them. The descriptor, or -1 with `reason` set.
int OpenPrivateFolder(const std::string& folder, bool make, std::string& reason) {
  if (make && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = SystemError("cannot create " + folder, errno);
    return -1;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    reason = errno == ENOTDIR || errno == ELOOP
                 ? folder + " is not a folder (a link or a file lies there)"
                 : SystemError("cannot open " + folder, errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    reason = folder + " is not a folder";
  } else if (st.st_uid != getuid()) {
    reason = folder + " belongs to another user";
  } else if ((st.st_mode & 077) != 0 && !(make && fchmod(fd, 0700) == 0)) {
    reason = folder + " is open to other users";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

// The user's runtime folder: $XDG_RUNTIME_DIR when it is a private folder of this user, else our
// own private folder in $TMPDIR or /tmp. -1 with `reason` when neither can be had.
int OpenRuntimeFolder(std::string& reason) {
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    std::string ignored;
    const int fd = OpenPrivateFolder(xdg, false, ignored);
    if (fd >= 0) return fd;
  }
  const char* tmp = getenv("TMPDIR");
  const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  return OpenPrivateFolder(JoinPath(base, "tarvo-" + std::to_string(getuid())), true, reason);
}

class FlockHolder : public InstanceLock, public FileLock {
 public:
  explicit FlockHolder(int fd) : fd_(fd) {}
  ~FlockHolder() override { close(fd_); }

 private:
  int fd_;
};

// Opens the lock file `name` in the folder `dir_fd` with `flags` (O_RDWR | O_CREAT and `mode` to
// make it when missing; O_RDONLY for one that a folder which may not be written already holds:
// flock needs no more), refusing links and anything but a regular file. -1 with errno set on
// failure.
int OpenLockFile(int dir_fd, const char* name, int flags, mode_t mode = 0600) {
  const int fd = openat(dir_fd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Takes the lock on `fd` (closed when it is not taken): the outcome into `result`.
void TakeFlock(int fd, const std::string& file, InstanceLock::Result& result) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      result.outcome = InstanceLock::Outcome::kHeldByAnother;
    } else {
      result.reason = SystemError("cannot lock " + file, error);
    }
    return;
  }
  result.outcome = InstanceLock::Outcome::kTaken;
  result.lock = std::make_unique<FlockHolder>(fd);
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}

class PosixLibrary : public DynamicLibrary {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  ~PosixLibrary() override { dlclose(handle_); }
  void* Find(const char* entry) const override { return dlsym(handle_, entry); }

 private:
  void* handle_;
};

}  // namespace

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
  Result result;
  if (name.empty() || name.find('/') != std::string::npos) {
    result.reason = "no lock may be named \"" + name + "\"";
    return result;
  }
  const int dir_fd = OpenRuntimeFolder(result.reason);
  if (dir_fd < 0) return result;
  const std::string file = name + ".lock";
  const int fd = OpenLockFile(dir_fd, file.c_str(), O_RDWR | O_CREAT);
  const int open_error = errno;
  close(dir_fd);
  if (fd < 0) {
    result.reason = SystemError("cannot open the lock file " + file, open_error);
    return result;
  }
  TakeFlock(fd, file, result);
  return result;
}

InstanceLock::Result InstanceLock::AcquireForFolder(const std::string& folder,
                                                    const std::string& name) {
  Result result;
  if (name.empty() || name.find('/') != std::string::npos) {
    result.reason = "no lock may be named \"" + name + "\"";
    return result;
  }
  const int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    result.reason = SystemError("cannot open the folder " + folder, errno);
    return result;
  }
  struct stat dir_st;
  if (fstat(dir_fd, &dir_st) != 0) {
    result.reason = SystemError("cannot read the facts of the folder " + folder, errno);
    close(dir_fd);
    return result;
  }
  const std::string file = "." + name + ".lock";
  int fd = OpenLockFile(dir_fd, file.c_str(), O_RDWR | O_CREAT, 0644);
  int error = errno;
  if (fd < 0 && (error == EACCES || error == EROFS || error == EPERM)) {
    fd = OpenLockFile(dir_fd, file.c_str(), O_RDONLY);
    error = errno;
  }
  close(dir_fd);
  if (fd >= 0) {
    TakeFlock(fd, JoinPath(folder, file), result);
    return result;
  }
  if (error != EACCES && error != EROFS && error != EPERM && error != ENOENT) {
    result.reason = SystemError("cannot open the lock file " + JoinPath(folder, file), error);
    return result;
  }
  // A folder that holds no lock file and cannot take one: the lock is keyed on the folder's
  // identity in a place of the user's own that no environment variable moves.
  const int private_fd =
      OpenPrivateFolder("/tmp/tarvo-" + std::to_string(getuid()), true, result.reason);
  if (private_fd < 0) return result;
  char key[64];
  snprintf(key, sizeof key, "-%llx-%llx.lock", static_cast<unsigned long long>(dir_st.st_dev),
           static_cast<unsigned long long>(dir_st.st_ino));
  const std::string keyed = name + key;
  fd = OpenLockFile(private_fd, keyed.c_str(), O_RDWR | O_CREAT);
  error = errno;
  close(private_fd);
  if (fd < 0) {
    result.reason = SystemError("cannot open the lock file " + keyed, error);
    return result;
  }
  TakeFlock(fd, keyed, result);
  return result;
}

std::unique_ptr<FileLock> FileLock::Acquire(const std::string& path) {
  const std::string folder = FolderPart(path);
  const int dir_fd =
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return nullptr;
  // One lock for every spelling of the name, as the settings file is found in any letter case.
  const std::string name = "." + LowerAscii(FileNamePart(path)) + ".lock";
  const int fd = OpenLockFile(dir_fd, name.c_str(), O_RDWR | O_CREAT);
  close(dir_fd);
  if (fd < 0) return nullptr;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return nullptr;
    }
  }
  return std::make_unique<FlockHolder>(fd);
}

int RemoveAtomicWriteLeftovers(const std::string& path) {
  // WriteFileAtomically's temporary names: "." + name + ".tmp-" + 12 hexadecimal digits.
  const std::string prefix = LowerAscii("." + FileNamePart(path) + ".tmp-");
  const std::string folder = FolderPart(path);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 12 || LowerAscii(name.substr(0, prefix.size())) != prefix ||
        name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos) {
      continue;
    }
    struct stat st;
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

std::vector<std::string> LibraryFolders() {
  const std::string arch = TARVO_LIBRARY_ARCHITECTURE;
  std::vector<std::string> folders = {ProgramFolder(), "/usr/local/lib/"};
  if (!arch.empty()) {
    folders.push_back("/usr/local/lib/" + arch + "/");
    folders.push_back("/usr/lib/" + arch + "/");
    folders.push_back("/lib/" + arch + "/");
  }
  for (const char* folder : {"/usr/lib64/", "/lib64/", "/usr/lib/", "/lib/"}) {
    folders.emplace_back(folder);
  }
  return folders;
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& file_name,
                                                     const std::vector<std::string>& folders) {
  // dlopen of a full path uses no search at all: neither LD_LIBRARY_PATH (whose empty element
  // would name the current directory) nor the loader's cache.
  const std::string path = FindLibrary(file_name, folders);
  if (path.empty() || path[0] != '/') return nullptr;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::make_unique<PosixLibrary>(handle);
}

std::string ArchiverLibraryName() {
  return "libunlha32.so";
}

}  // namespace tarvo::platform
