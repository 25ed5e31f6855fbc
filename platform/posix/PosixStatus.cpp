// What a system error number (errno) means on POSIX: its kind for Status and its words.
#include <errno.h>
#include <string.h>

#include <string>

#include "platform/Files.h"

namespace tarvo::platform {

StatusCode StatusCodeOf(int system_error) {
  switch (system_error) {
    case ENOENT:
    case ENOTDIR:
      return StatusCode::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return StatusCode::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:  // a lock another process holds (flock with LOCK_NB)
      return StatusCode::kInUse;
    case ENOSPC:
    case EDQUOT:
      return StatusCode::kDiskFull;
    case EEXIST:
      return StatusCode::kExists;
    default:
      return StatusCode::kOther;
  }
}

Status Status::FromSystemError(int system_error) {
  const std::string text = system_error == 0 ? std::string() : std::string(strerror(system_error));
  return Error(text, StatusCodeOf(system_error), system_error);
}

Status Status::FromLastError() {
  return FromSystemError(errno);
}

std::string LastErrorText() {
  return errno == 0 ? std::string() : std::string(strerror(errno));
}

}  // namespace tarvo::platform
