// The exported entries of UNLHA32.DLL. `Unlha` receives its command line in the system's ANSI code
// page, `UnlhaW` in UTF-16 (so paths with any character can be given); both are turned into UTF-8
// before the dialect sees them.
#include <windows.h>

#include <optional>
#include <string>

#include "archiver/Unlha.h"
#include "archiver/UnlhaEntry.h"
#include "platform/Text.h"
#include "platform/win32/WideText.h"

namespace {

// The system's ANSI code page -> UTF-8 (a line that cannot be converted comes out empty and is
// rejected).
std::string CommandLineToUtf8(const char* ansi) {
  return tarvo::platform::AnsiToUtf8(ansi);
}

}  // namespace

extern "C" UNLHA_EXPORT int UNLHA_CALL Unlha(void* window, const char* command_line, char* output,
                                             uint32_t output_size) {
  (void)window;  // no window of our own is ever shown
  return tarvo::lzh::UnlhaEntry(command_line, CommandLineToUtf8, output, output_size);
}

// char16_t and wchar_t are both UTF-16 units here: the line is handed to the wide functions as is.
extern "C" UNLHA_EXPORT int UNLHA_CALL UnlhaW(void* window, const char16_t* command_line,
                                              char* output, uint32_t output_size) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  (void)window;  // no window of our own is ever shown
  try {
    // An unpaired surrogate is refused, not replaced: a path must come through unchanged.
    std::optional<std::string> utf8 =
        command_line == nullptr
            ? std::string()
            : tarvo::platform::win32::NarrowExactly(reinterpret_cast<const wchar_t*>(command_line));
    if (!utf8) {
      tarvo::lzh::CopyMessage("bad command: the command line is not valid UTF-16", output,
                              output_size);
      return tarvo::unlha::kRefused;
    }
    return tarvo::lzh::UnlhaEntry(
        command_line == nullptr ? nullptr : utf8->c_str(),
        [](const char* text) { return std::string(text); }, output, output_size);
  } catch (...) {
    tarvo::lzh::CopyMessage("internal error", output, output_size);
    return tarvo::unlha::kInternalError;
  }
}

extern "C" UNLHA_EXPORT int UNLHA_CALL UnlhaRun(void* window, const char* archive, int phase,
                                                char* output, uint32_t output_size) {
  (void)window;  // no window of our own is ever shown
  return tarvo::lzh::UnlhaRunEntry(archive, phase, output, output_size);
}
