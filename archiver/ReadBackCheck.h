// The check of what an add wrote, read back through the file it wrote before anything counts as
// done: every header sound, the members in the expected number, and the data of every member this
// add packed decoded and checked against its CRC. Members carried over from the old archive are
// copied unchanged and not decoded again: they were checked when they were added, and decoding
// them all would make each add cost as much as the whole archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::platform {
class ReadWriteFile;
}  // namespace tarvo::platform

namespace tarvo::lzh {

class ArchiveReader;

// Checks the members `reader` reads from its start: `expected_members` in all, and the one at
// each header offset of `added_at` (in file order) decoded. False with "check failed: ..." in
// `*error`.
bool VerifyMembers(ArchiveReader& reader, size_t expected_members,
                   const std::vector<uint64_t>& added_at, std::string* error);

// VerifyMembers on the whole of `file`, read through the file itself: what its path names now
// does not matter.
bool VerifyWritten(platform::ReadWriteFile& file, size_t expected_members,
                   const std::vector<uint64_t>& added_at, std::string* error);

}  // namespace tarvo::lzh
