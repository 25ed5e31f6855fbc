/*
 * POSIX forms of the system hooks: paths pass through unchanged, and permission bits count as
 * binding only for a non-root effective user. The immutable flag is set through the Linux
 * file-flag ioctls.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"
#include "tests/support/TestSupportSystem.h"

namespace tarvo::testing {

std::string NativePath(std::string_view unix_path) {
  return std::string(unix_path);
}

bool PermissionsBind() {
  return geteuid() != 0;
}

bool SetFolderPermissions(const std::string& folder, bool writable) {
  // 0555 takes write away from everyone but keeps read and search, so the folder can still be
  // listed.
  return chmod(folder.c_str(), writable ? 0755 : 0555) == 0;
}

bool SetFolderImmutable(const std::string& folder, bool immutable) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // Read, change, write back: only FS_IMMUTABLE_FL changes, and the folder's other flags are kept.
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

}  // namespace tarvo::testing
