// The exported entry of libunlha32.so. The command line is taken as bytes (UTF-8 as a rule).
#include <string>

#include "archiver/Unlha.h"
#include "archiver/UnlhaEntry.h"

extern "C" UNLHA_EXPORT int UNLHA_CALL Unlha(void* window, const char* command_line, char* output,
                                             uint32_t output_size) {
  (void)window;  // no window of our own is ever shown
  return tarvo::lzh::UnlhaEntry(
      command_line, [](const char* utf8) { return std::string(utf8); }, output, output_size);
}

extern "C" UNLHA_EXPORT int UNLHA_CALL UnlhaRun(void* window, const char* archive, int phase,
                                                char* output, uint32_t output_size) {
  (void)window;  // no window of our own is ever shown
  return tarvo::lzh::UnlhaRunEntry(archive, phase, output, output_size);
}
