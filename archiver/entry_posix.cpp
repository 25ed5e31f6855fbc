// The exported entry of libunlha32.so. The command line is UTF-8 already.
#include <cstdint>
#include <string>

#include "archiver/Unlha.h"

extern "C" __attribute__((visibility("default"))) int Unlha(void* window, const char* command_line,
                                                            char* output, uint32_t output_size) {
  (void)window;  // no window of our own is ever shown
  return tarvo::lzh::UnlhaEntry(
      command_line, [](const char* utf8) { return std::string(utf8); }, output, output_size);
}
