// A child process for tests that need a second process: one that holds a lock, or one that is
// killed in the middle of a write.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarvo::testing {

class ChildProcess {
 public:
  // Starts `program` (a native path) with `args`, without a shell. Throws std::runtime_error when
  // it cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Ends the child at once, as a crash or a power cut would end it (SIGKILL, TerminateProcess),
  // and waits until it is gone.
  void Kill();
  // Waits for the child to end and returns its exit code.
  int Wait();

 private:
  struct Handle;
  Handle* handle_;
};

// Polls until `path` exists; false when it does not appear within `timeout`.
bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace tarvo::testing
