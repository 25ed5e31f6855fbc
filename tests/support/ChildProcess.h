// The one way tests start another program: the second process of a lock or crash test, a built
// program run in a folder of its own, an extractor stub whose output is checked, an independent
// archive reader. No shell is involved, so arguments need no quoting. One posix and one win32
// implementation, picked by CMake.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarvo::testing {

// How a child starts. The defaults: the test's own working folder and environment, output to the
// test's own.
struct ChildOptions {
  // The child's working folder; empty keeps the test's.
  std::string folder;
  // "NAME=value" entries that replace or add to the test's environment.
  std::vector<std::string> environment;
  // Collects what the child writes to its standard output and error (interleaved as written);
  // read it with Output() after Wait().
  bool capture_output = false;
};

class ChildProcess {
 public:
  // Starts `program` with `args`. A `program` without a folder is searched for as the system
  // searches for programs (PATH; on Windows also with ".exe"). Throws std::runtime_error when it
  // cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const ChildOptions& options = {});
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Ends the child at once, as a crash or a power cut would end it (SIGKILL, TerminateProcess),
  // and waits until it is gone.
  void Kill();
  // Waits for the child to end and returns its exit code (128 + the signal's number for a child
  // a signal ended on posix).
  int Wait();
  // Waits at most `timeout`; true when the child has ended (Wait() then returns at once).
  bool WaitFor(std::chrono::milliseconds timeout);
  // The system's id of the child process.
  unsigned long Id() const;
  // What the child wrote, when its output is captured; complete once Wait() has returned.
  const std::string& Output() const;

 private:
  struct Handle;
  Handle* handle_;
};

// A finished run: its exit code and what it wrote to its standard output and error.
struct ProgramRun {
  int exit_code = -1;
  std::string output;
};

// Runs `program` to its end with its output captured (options.capture_output is implied).
// Throws std::runtime_error when it cannot be started.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      ChildOptions options = {});

// The full path under which ChildProcess would find `name` (searched as it searches), or an empty
// string when there is none.
std::string FindProgram(const std::string& name);

}  // namespace tarvo::testing
