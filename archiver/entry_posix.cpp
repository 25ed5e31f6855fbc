// The exported entry of libunlha32.so. The command line is UTF-8 already.
#include <cstdint>
#include <string>

#include "archiver/Unlha.h"

extern "C" __attribute__((visibility("default"))) int Unlha(void* window, const char* command_line,
                                                            char* output, uint32_t output_size) {
  (void)window;  // no window of our own is ever shown
  std::string message;
  int result = 1;
  try {
    if (command_line == nullptr) {
      message = "bad command: no command line";
    } else {
      result = tarvo::lzh::RunUnlhaCommand(command_line, &message);
    }
  } catch (...) {
    message = "internal error";
    result = 3;
  }
  tarvo::lzh::CopyMessage(message, output, output_size);
  return result;
}
