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

// wchar_t is 16 bits on Windows: the UTF-16 line is passed as the `const wchar_t*` of UnlhaW.
int32_t InvokeUnlhaWideEntry(void* entry, void* window, const char16_t* line, char* output,
                             uint32_t output_size) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  using Entry = int(__stdcall*)(void*, const wchar_t*, char*, uint32_t);
  return reinterpret_cast<Entry>(entry)(window, reinterpret_cast<const wchar_t*>(line), output,
                                        output_size);
}

}  // namespace tarvo::runner
