#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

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

std::wstring NameOf(const std::wstring& entry) {
  // A leading '=' belongs to the name (the "=C:" entries of the current folders).
  return entry.substr(0, entry.find(L'=', 1));
}

// The test's environment with `changes` ("NAME=value") put in place of entries of the same name
// (names compared without regard to case, as Windows does), as a CreateProcessW block.
std::wstring ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::wstring> entries;
  for (const std::string& change : changes) entries.push_back(Widen(change));
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* e = own; e != nullptr && *e != 0; e += wcslen(e) + 1) {
    const std::wstring entry = e;
    bool replaced = false;
    for (size_t i = 0; i < changes.size(); ++i) {
      replaced = replaced || _wcsicmp(NameOf(entries[i]).c_str(), NameOf(entry).c_str()) == 0;
    }
    if (!replaced) entries.push_back(entry);
  }
  if (own != nullptr) FreeEnvironmentStringsW(own);
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

// Closes a handle on every path out of the constructor.
struct OwnedHandle {
  HANDLE handle = nullptr;
  ~OwnedHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

}  // namespace

struct ChildProcess::Handle {
  PROCESS_INFORMATION info{};
  bool done = false;
  int code = -1;
  std::string output;
  std::thread reader;  // drains the output pipe while the child runs, so it never blocks on it
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options)
    : handle_(new Handle) {
  std::wstring command = QuoteArgument(Widen(program));
  for (const std::string& a : args) command += L" " + QuoteArgument(Widen(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  OwnedHandle read_end;
  OwnedHandle write_end;
  if (options.capture_output) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (CreatePipe(&read_end.handle, &write_end.handle, &inherited, 0)) {
      SetHandleInformation(read_end.handle, HANDLE_FLAG_INHERIT, 0);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = write_end.handle;
      startup.hStdError = write_end.handle;
    }
  }
  std::wstring environment;
  DWORD flags = 0;
  if (!options.environment.empty()) {
    environment = ChildEnvironment(options.environment);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  const std::wstring folder = Widen(options.folder);
  // No application name: the system then searches for the first word of the command line as it
  // searches for programs.
  // Under wine a start now and then fails while the machine is loaded, and succeeds a moment
  // later: a few tries before the test is told.
  bool started = false;
  DWORD error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(500);
    started = (!options.capture_output || write_end.handle != nullptr) &&
              CreateProcessW(nullptr, command.data(), nullptr, nullptr, options.capture_output,
                             flags, environment.empty() ? nullptr : environment.data(),
                             folder.empty() ? nullptr : folder.c_str(), &startup, &handle_->info);
    if (!started) error = GetLastError();
  }
  if (!started) {
    delete handle_;
    throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) + ")");
  }
  CloseHandle(handle_->info.hThread);
  if (options.capture_output) {
    CloseHandle(write_end.handle);
    write_end.handle = nullptr;
    HANDLE from_child = read_end.handle;
    read_end.handle = nullptr;
    handle_->reader = std::thread([from_child, out = &handle_->output] {
      char buf[4096];
      DWORD n = 0;
      while (ReadFile(from_child, buf, sizeof buf, &n, nullptr) && n > 0) out->append(buf, n);
      CloseHandle(from_child);
    });
  }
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
  WaitFor(std::chrono::milliseconds(INFINITE));
  return handle_->code;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  if (!handle_->done) {
    const DWORD ms = timeout.count() >= INFINITE ? INFINITE : static_cast<DWORD>(timeout.count());
    if (WaitForSingleObject(handle_->info.hProcess, ms) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(handle_->info.hProcess, &code);
    CloseHandle(handle_->info.hProcess);
    handle_->done = true;
    handle_->code = static_cast<int>(code);
  }
  if (handle_->reader.joinable()) handle_->reader.join();
  return true;
}

unsigned long ChildProcess::Id() const {
  return handle_->info.dwProcessId;
}

const std::string& ChildProcess::Output() const {
  return handle_->output;
}

std::string FindProgram(const std::string& name) {
  wchar_t found[MAX_PATH] = {};
  const DWORD n = SearchPathW(nullptr, Widen(name).c_str(), L".exe", MAX_PATH, found, nullptr);
  return n > 0 && n < MAX_PATH ? platform::win32::Narrow(found) : std::string();
}

}  // namespace tarvo::testing
