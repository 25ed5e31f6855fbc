// Single-instance lock and run-time libraries on POSIX.
//
// The lock is flock on a file named after the lock in the user's runtime folder: the kernel drops
// it when the process ends in any way, which is what a named mutex gives on Windows. The file
// itself stays; it is the lock, not its content, that marks a running process.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"

namespace tarvo::platform {
namespace {

// $XDG_RUNTIME_DIR, or a private folder of ours in /tmp when the session sets none.
std::string RuntimeFolder() {
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/' && FolderExists(xdg)) return xdg;
  const std::string folder = "/tmp/tarvo-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  // Someone else's folder (or a link planted there) must not receive our lock file.
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "";
  return folder;
}

class FlockInstanceLock : public InstanceLock {
 public:
  explicit FlockInstanceLock(int fd) : fd_(fd) {}
  ~FlockInstanceLock() override { close(fd_); }

 private:
  int fd_;
};

class PosixLibrary : public DynamicLibrary {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  ~PosixLibrary() override { dlclose(handle_); }
  void* Find(const char* entry) const override { return dlsym(handle_, entry); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& name) {
  const std::string folder = RuntimeFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return nullptr;
  const std::string path = JoinPath(folder, name + ".lock");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FlockInstanceLock>(fd);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& file_name) {
  if (file_name.empty() || file_name.find('/') != std::string::npos) return nullptr;
  // The program folder by full path first. A bare name then goes to the dynamic loader's own
  // search (LD_LIBRARY_PATH, the cache, /lib, /usr/lib), which never looks in the current
  // directory unless LD_LIBRARY_PATH names it.
  const std::string beside = ProgramFolder() + file_name;
  void* handle = nullptr;
  if (FileExists(beside)) handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) handle = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::make_unique<PosixLibrary>(handle);
}

std::string ArchiverLibraryName() {
  return "libunlha32.so";
}

}  // namespace tarvo::platform
