/*
 * Starts a program with CreateProcessW in the given folder, its stdout and stderr sent into one
 * inheritable pipe, reads the pipe until it ends, then returns the exit code.
 */
#include <windows.h>

#include "archiver/tests/RunProgram.h"
#include "platform/win32/WideText.h"

namespace tarvo::lzh::testing {
namespace {

using platform::win32::Widen;

}  // namespace

int RunProgramIn(const std::string& program, const std::string& folder, std::string* output) {
  output->clear();
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return -1;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  // The quotes keep spaces in the path from splitting it, and the buffer is mutable because
  // CreateProcessW may write into it.
  std::wstring command = L"\"" + Widen(program) + L"\"";
  const std::wstring dir = Widen(folder);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si,
                      &pi)) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return -1;
  }
  // Once the parent's copy of the write end is closed, ReadFile fails when the child's copies are
  // gone, which ends the loop.
  CloseHandle(write_end);
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) output->append(buf, n);
  CloseHandle(read_end);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace tarvo::lzh::testing
