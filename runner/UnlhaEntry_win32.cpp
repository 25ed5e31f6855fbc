// Calling the archiver's entry on Windows, where library entries use the stdcall convention
// (WINAPI). On x64 there is only one convention and the keyword changes nothing; it keeps a
// 32-bit build right.
#include "runner/Lhacall.h"

namespace tarvo::runner {

int32_t InvokeUnlhaEntry(void* entry, void* window, const char* line, char* output,
                         uint32_t output_size) {
  using Entry = int(__stdcall*)(void*, const char*, char*, uint32_t);
  return reinterpret_cast<Entry>(entry)(window, line, output, output_size);
}

}  // namespace tarvo::runner
