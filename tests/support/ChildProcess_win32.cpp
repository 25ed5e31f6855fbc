#include <windows.h>

#include <stdexcept>

#include "platform/win32/WideText.h"
#include "tests/support/ChildProcess.h"

namespace tarvo::testing {
namespace {

using platform::win32::Widen;

// Quotes one argument by the rules the C runtime uses to split a command line.
std::wstring QuoteArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

struct ChildProcess::Handle {
  PROCESS_INFORMATION info{};
  bool done = false;
  int code = -1;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : handle_(new Handle) {
  std::wstring command = QuoteArgument(Widen(program));
  for (const std::string& a : args) command += L" " + QuoteArgument(Widen(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(Widen(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &handle_->info)) {
    delete handle_;
    throw std::runtime_error("cannot start " + program);
  }
  CloseHandle(handle_->info.hThread);
}

ChildProcess::~ChildProcess() {
  Kill();
  delete handle_;
}

void ChildProcess::Kill() {
  if (handle_->done) return;
  TerminateProcess(handle_->info.hProcess, 137);
  Wait();
}

int ChildProcess::Wait() {
  if (!handle_->done) {
    WaitForSingleObject(handle_->info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handle_->info.hProcess, &code);
    CloseHandle(handle_->info.hProcess);
    handle_->done = true;
    handle_->code = static_cast<int>(code);
  }
  return handle_->code;
}

}  // namespace tarvo::testing
