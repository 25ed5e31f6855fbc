// The outcome of a platform operation that can fail: ok, or what kind of failure (the few kinds
// callers tell apart) together with the system's own error number and its words for it, so that a
// message to the user can say why and not only what failed.
//
// Part of the platform core (see Paths.h).
#pragma once

#include <string>

namespace tarvo::platform {

// The kinds of failure callers act on differently. Every system error number falls into one.
enum class StatusCode {
  kOk,
  kNotFound,      // the file or a folder on its way does not exist
  kAccessDenied,  // no permission, a read-only file or medium
  kInUse,         // another process holds the file (a sharing or lock violation, busy)
  kDiskFull,      // no space left (or the user's quota is spent)
  kExists,        // something already has that name
  kOther,         // anything else, the system's number and words say what
};

class [[nodiscard]] Status {
 public:
  // Ok.
  Status() = default;
  // Failed, for `reason` (never empty: an empty one reads "unknown error"); `system_error` is the
  // system's number for it where there is one (errno on POSIX, GetLastError on Windows), else 0.
  static Status Error(std::string reason, StatusCode code = StatusCode::kOther,
                      int system_error = 0);
  // Failed, for the system error `system_error` (errno / GetLastError): its code and its words.
  static Status FromSystemError(int system_error);
  // Failed, for the last failed call of this layer on this thread (errno / GetLastError, as
  // LastErrorText words it).
  static Status FromLastError();

  bool ok() const { return code_ == StatusCode::kOk; }
  explicit operator bool() const { return ok(); }
  StatusCode code() const { return code_; }
  // The system's number for the failure (errno / GetLastError); 0 when ok or when it has none.
  int system_error() const { return system_error_; }
  // The reason in English, as the system words it; empty when ok.
  const std::string& reason() const { return reason_; }

 private:
  StatusCode code_ = StatusCode::kOk;
  int system_error_ = 0;
  std::string reason_;
};

// The kind of failure a system error number (errno / GetLastError) stands for; kOther for numbers
// outside the kinds StatusCode names, and for 0.
StatusCode StatusCodeOf(int system_error);

}  // namespace tarvo::platform
