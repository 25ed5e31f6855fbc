// The status of an operation that failed for a reason the system gives, the same on every system.
#include "platform/Files.h"

namespace tarvo::platform {

Status Status::Error(std::string reason) {
  Status status;
  status.failed_ = true;
  status.reason_ = reason.empty() ? "unknown error" : std::move(reason);
  return status;
}

Status Status::FromLastError() {
  return Error(LastErrorText());
}

}  // namespace tarvo::platform
