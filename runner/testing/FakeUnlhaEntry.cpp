// The exported entries of the test archiver library: `Unlha` exactly as the real archiver exports
// it (archiver/UnlhaEntry.h), and the test's own set-up.
#include "archiver/UnlhaEntry.h"
#include "runner/testing/FakeUnlha.h"

extern "C" UNLHA_EXPORT int UNLHA_CALL Unlha(void* window, const char* command_line, char* output,
                                             uint32_t output_size) {
  (void)window;
  return tarvo::runner::testing::Run(command_line, output, output_size);
}

extern "C" UNLHA_EXPORT void FakeUnlhaSetup(const char* log_path, const char* fail_when,
                                            const char* sfx_folder) {
  tarvo::runner::testing::Setup(log_path, fail_when, sfx_folder);
}
