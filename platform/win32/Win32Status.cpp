// What a system error number (GetLastError) means on Windows: its kind for Status and its words
// (the system's own message, in English where the system has it).
#include <windows.h>

#include <string>

#include "platform/Files.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers name.
constexpr DWORD kDiskQuotaExceeded = 1295;

std::string SystemErrorText(DWORD error) {
  if (error == 0) return {};
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0) {
    n = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) text = L"error " + std::to_wstring(error);
  return win32::Narrow(text);
}

}  // namespace

StatusCode StatusCodeOf(int system_error) {
  switch (static_cast<DWORD>(system_error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return StatusCode::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return StatusCode::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return StatusCode::kInUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return StatusCode::kDiskFull;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return StatusCode::kExists;
    default:
      return StatusCode::kOther;
  }
}

Status Status::FromSystemError(int system_error) {
  return Error(SystemErrorText(static_cast<DWORD>(system_error)), StatusCodeOf(system_error),
               system_error);
}

Status Status::FromLastError() {
  const DWORD error = GetLastError();
  SetLastError(error);  // asking keeps it for the caller's next question
  return FromSystemError(static_cast<int>(error));
}

std::string LastErrorText() {
  const DWORD error = GetLastError();
  std::string text = SystemErrorText(error);
  // Formatting the text may set another error; the caller's stays for its next question.
  SetLastError(error);
  return text;
}

}  // namespace tarvo::platform
