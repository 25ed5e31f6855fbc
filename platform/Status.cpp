// The status of an operation that can fail, the same on every system; what a system error number
// means is each system's (posix/PosixStatus.cpp, win32/Win32Status.cpp).
#include "platform/Status.h"

namespace tarvo::platform {

Status Status::Error(std::string reason, StatusCode code, int system_error) {
  Status status;
  // A failure is never ok, whatever code a caller passes.
  status.code_ = code == StatusCode::kOk ? StatusCode::kOther : code;
  status.system_error_ = system_error;
  status.reason_ = reason.empty() ? "unknown error" : std::move(reason);
  return status;
}

}  // namespace tarvo::platform
