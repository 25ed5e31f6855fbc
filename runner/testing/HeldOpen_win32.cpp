/*
 * Holds a file opened with no sharing, so other opens fail until Release closes it.
 */
#include <windows.h>

#include <string>

#include "platform/win32/WideText.h"
#include "runner/testing/HeldOpen.h"

namespace tarvo::runner::testing {

HeldOpen::HeldOpen(const std::string& path) {
  HANDLE file = CreateFileW(platform::win32::Widen(path).c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // On failure handle_ stays null, and held() reports false.
  if (file != INVALID_HANDLE_VALUE) handle_ = file;
}

void HeldOpen::Release() {
  if (handle_ == nullptr) return;
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

}  // namespace tarvo::runner::testing
