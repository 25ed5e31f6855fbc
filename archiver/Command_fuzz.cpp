// Fuzzes the command parser: any bytes, no crash, and whatever it accepts is well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archiver/Command.h"

// Feeds arbitrary bytes to ParseUnlhaCommand and aborts when a refusal comes without a reason, or
// when an accepted command breaks what the parser promises. Those promises are a non-empty
// archive, no quote in any path, a header level from 0 to 2, and files exactly when the command is
// an add.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto cmd = tarvo::lzh::ParseUnlhaCommand(line, &error);
  if (!cmd) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (cmd->archive.empty() || cmd->archive.find('"') != std::string::npos) std::abort();
  if (cmd->header_level < 0 || cmd->header_level > 2) std::abort();
  const bool add = cmd->kind == tarvo::lzh::UnlhaCommand::Kind::kAdd;
  // add equals files.empty() exactly when an add has no files or another command has some.
  if (add == cmd->files.empty()) std::abort();
  for (const auto& f : cmd->files) {
    if (f.empty() || f.find('"') != std::string::npos) std::abort();
  }
  return 0;
}
