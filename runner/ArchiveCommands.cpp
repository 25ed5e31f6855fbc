/*
 * Builds archiver command-line pieces from their arguments alone: add and conversion options per
 * self-extracting kind, the archive stem, and double-quoted paths. The caller joins the pieces.
 */
#include "runner/ArchiveCommands.h"

#include <vector>

#include "platform/Platform.h"

namespace tarvo::runner {

std::optional<std::string> AddCommandOptions(int32_t sfx_kind) {
  switch (sfx_kind) {
    case 0:
      return "a -n -a1";
    case 1:
      return "a -+ -n -a1";
    case 2:
      // Only kind 2 adds -h0, which gives level-0 headers; kinds 0 and 1 keep level 2.
      return "a -+ -n -a1 -h0";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> ConversionOptions(int32_t sfx_kind) {
  switch (sfx_kind) {
    case 1:
      return "-+ -n -gw2 -x1 -y1";
    case 2:
      return "-+ -n -x1 -y1";
    default:
      return std::nullopt;
  }
}

std::string ArchiveStem(const std::string& base, uint16_t number) {
  return base + std::to_string(number);
}

std::optional<std::string> Quoted(const std::string& path) {
  if (path.find('"') != std::string::npos) return std::nullopt;
  return '"' + path + '"';
}

}  // namespace tarvo::runner
