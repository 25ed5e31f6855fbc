// The exported entries of the test archiver library where entries use the C convention.
#include <cstdint>

#include "runner/testing/FakeUnlha.h"

extern "C" __attribute__((visibility("default"))) int Unlha(void*, const char* line, char* output,
                                                            uint32_t output_size) {
  return tarvo::runner::testing::Run(line, output, output_size);
}

extern "C" __attribute__((visibility("default"))) void FakeUnlhaSetup(const char* log_path,
                                                                      const char* fail_when,
                                                                      const char* sfx_folder) {
  tarvo::runner::testing::Setup(log_path, fail_when, sfx_folder);
}
