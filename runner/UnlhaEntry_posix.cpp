// Calling the archiver's entry where library entries use the C calling convention.
#include "runner/Lhacall.h"

namespace tarvo::runner {

int32_t InvokeUnlhaEntry(void* entry, void* window, const char* line, char* output,
                         uint32_t output_size) {
  using Entry = int (*)(void*, const char*, char*, uint32_t);
  return reinterpret_cast<Entry>(entry)(window, line, output, output_size);
}

int32_t InvokeUnlhaWideEntry(void* entry, void* window, const char16_t* line, char* output,
                             uint32_t output_size) {
  using Entry = int (*)(void*, const char16_t*, char*, uint32_t);
  return reinterpret_cast<Entry>(entry)(window, line, output, output_size);
}

}  // namespace tarvo::runner
