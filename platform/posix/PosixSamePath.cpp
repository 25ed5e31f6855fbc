// Normalised paths on POSIX, for comparing paths of files that do not exist yet: the longest
// existing head resolved by the system (links followed), the rest taken lexically.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tarvo::platform {
namespace {

// The segments of `path` with "." and empty ones dropped and ".." taking one back (never above
// the root).
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(at, end - at);
    if (segment == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!segment.empty() && segment != ".") {
      out.push_back(segment);
    }
    at = end + 1;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& segments, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "/" + segments[i];
  return out.empty() ? "/" : out;
}

std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

}  // namespace

std::string NormalisedPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    absolute = std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + absolute;
  }
  // The whole path resolved when it exists; otherwise its longest existing folder, resolved,
  // followed by the rest taken lexically.
  if (std::string whole = Resolved(absolute); !whole.empty()) return whole;
  const std::vector<std::string> segments = Segments(absolute);
  for (size_t n = segments.size(); n-- > 0;) {
    const std::string head = Resolved(Joined(segments, n));
    if (head.empty()) continue;
    std::string out = head == "/" ? "" : head;
    for (size_t i = n; i < segments.size(); ++i) out += "/" + segments[i];
    return out;
  }
  return Joined(segments, segments.size());
}

}  // namespace tarvo::platform
