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

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == platform::kPathSeparator;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The path's segments in lower case joined by '/', "." and empty segments left out; a leading
// separator stays, so "/a" and "a" differ.
std::string PathKey(const std::string& path) {
  std::string key;
  if (!path.empty() && IsSeparator(path[0])) key += '/';
  std::string segment;
  auto flush = [&] {
    if (!segment.empty() && segment != ".") {
      if (!key.empty() && key.back() != '/') key += '/';
      key += segment;
    }
    segment.clear();
  };
  for (char c : path) {
    if (IsSeparator(c)) {
      flush();
    } else {
      segment += LowerAscii(c);
    }
  }
  flush();
  return key;
}

bool SamePathLexically(const std::string& a, const std::string& b) {
  return PathKey(a) == PathKey(b);
}

}  // namespace tarvo::runner
