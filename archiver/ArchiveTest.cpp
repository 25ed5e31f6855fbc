/*
 * Runs the archive test: walks every header, decodes each checkable file member into a discarding
 * sink, and builds a report that puts the summary first and then one line per damaged or unchecked
 * member.
 */
#include "archiver/ArchiveTest.h"

#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/Extract.h"

namespace tarvo::lzh {

bool TestArchive(const std::string& path, std::string* report) {
  std::string error;
  const std::unique_ptr<ArchiveReader> reader = ArchiveReader::OpenFile(path, &error);
  if (!reader) {
    *report = "cannot read the archive: " + error;
    return false;
  }
  std::vector<std::string> lines;
  int members = 0;
  int damaged = 0;
  // Decoding needs a sink; this one drops the bytes, so only size and CRC are checked.
  const ByteSink discard = [](const uint8_t*, size_t) { return true; };
  // Next clears `error` on each call, so after the loop it holds only the reason the walk stopped,
  // if any.
  while (const std::optional<MemberHeader> member = reader->Next(&error)) {
    ++members;
    if (member->IsDirectory()) continue;
    if (!member->IsSupportedMethod()) {
      lines.push_back("not checked: " + PrintableName(member->name));
      continue;
    }
    std::string why;
    // The decode's reason is dropped; the report names only the member.
    if (!reader->Decode(*member, discard, &why)) {
      ++damaged;
      lines.push_back(kDamagedPrefix + PrintableName(member->name));
    }
  }
  // Next ends with a reason when a header is malformed: what follows it cannot be reached.
  const bool readable = error.empty();
  // Members that are not checked do not count as damage, so their lines still follow an "ok".
  if (readable && damaged == 0) {
    *report = "ok";
    for (const std::string& line : lines) *report += "\n" + line;
    return true;
  }
  *report = std::to_string(damaged) + " of " + std::to_string(members) + " members damaged";
  if (!readable) *report += "; the archive is unreadable after them: " + error;
  for (const std::string& line : lines) *report += "\n" + line;
  return false;
}

}  // namespace tarvo::lzh
