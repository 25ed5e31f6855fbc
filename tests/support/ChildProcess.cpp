/*
 * Runs a program to its end through ChildProcess, forcing capture on, and returns its exit code
 * with its output.
 */
#include "tests/support/ChildProcess.h"

namespace tarvo::testing {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      ChildOptions options) {
  options.capture_output = true;
  ChildProcess child(program, args, options);
  ProgramRun run;
  run.exit_code = child.Wait();
  run.output = child.Output();
  return run;
}

}  // namespace tarvo::testing
