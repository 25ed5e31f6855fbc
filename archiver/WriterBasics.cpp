/*
 * Splits paths into folder and name parts and compares member names by folding ASCII letters only,
 * so UTF-8 bytes and other non-ASCII bytes must match exactly.
 */
#include "archiver/WriterBasics.h"

#include <algorithm>

#include "archiver/ArchiveWriter.h"
#include "platform/Paths.h"

namespace tarvo::lzh {
namespace {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the name part of `path` begins.
size_t NameStart(const std::string& path) {
  // Both boundaries are counted from the start of `path`: the system's own, and just after the
  // last '/'.
  const size_t system_at = path.size() - platform::FileNamePart(path).size();
  const size_t slash = path.rfind('/');
  // Without a '/', the system's boundary alone decides; otherwise the later one wins, so the name
  // part never keeps a separator of either kind.
  return slash == std::string::npos ? system_at : std::max(slash + 1, system_at);
}

}  // namespace

bool FailWith(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, NameStart(path));
}

std::string NameOf(const std::string& path) {
  return path.substr(NameStart(path));
}

std::string NameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = AsciiLower(c);
  return key;
}

bool SameMemberName(const std::string& a, const std::string& b) {
  // Folding keeps lengths, so strings of different sizes cannot match; the result equals comparing
  // the NameKey of both.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsNamedFile(const MemberHeader& member) {
  return member.method != "-lhd-" && !member.name.empty();
}

}  // namespace tarvo::lzh
