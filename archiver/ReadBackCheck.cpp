/*
 * Checks an archive just written by reading it back through the open handle. VerifyWritten wraps
 * the file's reader in a FileSource and starts an ArchiveReader at offset 0. VerifyMembers then
 * walks every header, counts them, and decodes only the members whose header offset is the next
 * entry of added_at.
 */
#include "archiver/ReadBackCheck.h"

#include "archiver/ArchiveReader.h"
#include "archiver/ByteSource.h"
#include "archiver/WriterBasics.h"
#include "platform/Files.h"

namespace tarvo::lzh {

bool VerifyMembers(ArchiveReader& reader, size_t expected_members,
                   const std::vector<uint64_t>& added_at, std::string* error) {
  reader.set_derive_times(false);
  std::string reason;
  size_t count = 0;
  size_t next_added = 0;  // added_at is in file order
  while (auto member = reader.Next(&reason)) {
    ++count;
    // A single cursor works because added_at is in file order. For example, with added_at {0, 900}
    // and members at 0, 400 and 900, the members at 0 and 900 are decoded and the one at 400 is
    // skipped. An offset that never matches leaves the cursor stuck, and the check below catches
    // it.
    if (next_added >= added_at.size() || member->header_offset != added_at[next_added]) continue;
    ++next_added;
    if (!reader.Decode(*member, nullptr, &reason)) {
      return FailWith(error, "check failed: " + reason);
    }
  }
  // A reason left after the loop means Next stopped on an error, not at the end of the archive.
  if (!reason.empty()) return FailWith(error, "check failed: " + reason);
  if (reader.source().failed()) return FailWith(error, "check failed: cannot read the archive");
  if (count != expected_members) return FailWith(error, "check failed: member count");
  if (next_added != added_at.size()) {
    return FailWith(error, "check failed: a new member is missing");
  }
  return true;
}

bool VerifyWritten(platform::ReadWriteFile& file, size_t expected_members,
                   const std::vector<uint64_t>& added_at, std::string* error) {
  auto source = FileSource::Of(file.Reader());
  if (!source) return FailWith(error, "check failed: cannot read back what was written");
  ArchiveReader reader(*source, 0);
  return VerifyMembers(reader, expected_members, added_at, error);
}

}  // namespace tarvo::lzh
