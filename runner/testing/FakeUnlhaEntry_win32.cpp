// The exported entries of the test archiver library on Windows: `Unlha` with the stdcall
// convention of library entries, as the real archiver exports it.
#include <cstdint>

#include "runner/testing/FakeUnlha.h"

extern "C" __declspec(dllexport) int __stdcall Unlha(void*, const char* line, char* output,
                                                     uint32_t output_size) {
  return tarvo::runner::testing::Run(line, output, output_size);
}

extern "C" __declspec(dllexport) void FakeUnlhaSetup(const char* log_path, const char* fail_when,
                                                     const char* sfx_folder) {
  tarvo::runner::testing::Setup(log_path, fail_when, sfx_folder);
}
