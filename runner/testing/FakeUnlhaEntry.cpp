// The exported entries of the test archiver library: `Unlha` exactly as the real archiver exports
// it (archiver/UnlhaEntry.h), and the test's own set-up.
#include "archiver/UnlhaEntry.h"
#include "runner/testing/FakeUnlha.h"

namespace {
void* g_last_window = nullptr;
}

extern "C" UNLHA_EXPORT int UNLHA_CALL Unlha(void* window, const char* command_line, char* output,
                                             uint32_t output_size) {
  g_last_window = window;
  return tarvo::runner::testing::Run(command_line, output, output_size);
}

extern "C" UNLHA_EXPORT void FakeUnlhaSetup(const char* log_path, const char* fail_when,
                                            const char* sfx_folder) {
  tarvo::runner::testing::Setup(log_path, fail_when, sfx_folder);
}

extern "C" UNLHA_EXPORT void FakeUnlhaTestSetup(int refuse, const char* damaged) {
  tarvo::runner::testing::TestSetup(refuse, damaged);
}

extern "C" UNLHA_EXPORT void* FakeUnlhaLastWindow() {
  return g_last_window;
}
