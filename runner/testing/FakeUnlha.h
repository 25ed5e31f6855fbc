// A stand-in for the archiver library in the runner's tests, bound through the real binding
// path. Its entry `Unlha` records every command line it receives, fails on demand, and acts out
// just enough of the two commands to show where the runner's files went:
//   add ("a ..."):        appends "<member name>=<member content>" and a line break to the
//                          archive file named by the first quoted path;
//   conversion ("s ..."): writes "SFX:" and the archive's content to <stem>.EXE in the chosen
//                          folder (beside the archive when none is chosen);
//   test ("t ..."):        "ok" when no member is damaged, else kFailed with a summary line
//                          and "damaged: <name>" for each member named damaged (see
//                          FakeUnlhaTestSetup) that the archive holds; kRefused (as a library
//                          without the command) when told to refuse it.
// Its results are the codes of archiver/UnlhaEntry.h: a command that cannot be done (a missing
// file) gives kFailed, any other line kRefused. A command failed on demand gives kRefused and
// writes "fake failure: " and its line to the output.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::runner::testing {

// Configures the library: every command line is appended, with a line break, to `log_path`; a
// command whose line contains `fail_when` (when not empty) is logged, does nothing and fails.
// Exported as "FakeUnlhaSetup".
using FakeUnlhaSetupFn = void (*)(const char* log_path, const char* fail_when,
                                  const char* sfx_folder);
inline constexpr char kFakeUnlhaSetupName[] = "FakeUnlhaSetup";

// How `t` answers: `refuse` non-zero refuses it; otherwise the members named in `damaged`
// (separated by '|') count as damaged when the archive holds them. Exported as
// "FakeUnlhaTestSetup".
using FakeUnlhaTestSetupFn = void (*)(int refuse, const char* damaged);
inline constexpr char kFakeUnlhaTestSetupName[] = "FakeUnlhaTestSetup";
// The window argument of the last call. Exported as "FakeUnlhaLastWindow".
using FakeUnlhaLastWindowFn = void* (*)();
inline constexpr char kFakeUnlhaLastWindowName[] = "FakeUnlhaLastWindow";

void Setup(const char* log_path, const char* fail_when, const char* sfx_folder);
void TestSetup(int refuse, const char* damaged);
int32_t Run(const char* line, char* output, uint32_t output_size);

}  // namespace tarvo::runner::testing
