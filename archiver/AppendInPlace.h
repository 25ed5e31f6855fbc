// The append path of an add: new members written in place behind the archive's held end byte.
//
// Used when that keeps the archive whole at every moment: the archive ends exactly with its end
// byte, and no new member replaces one, or a run of adds has begun (the newer member of a name
// then supersedes the older, which the run's end removes). The new members are written from the
// end byte's place with that byte held at 0, so the file still reads as the old archive (with
// bytes after its end); they are flushed to the disk, read back and checked, and only then does
// the end byte become the first byte of the first new header, flushed in turn. A crash before
// that leaves the old archive with bytes after its end, which the next add drops (it then takes
// the rewriting way); a failure puts the end byte back and cuts them off again, leaving the file
// as it was.
#pragma once

#include <string>
#include <vector>

#include "archiver/MemberWriter.h"

namespace tarvo::lzh {

struct AddOptions;

enum class Appended { kNotPossible, kDone, kFailed };

// Appends `members` to the open archive `file` (at `archive`) when it can (kDone), leaving it
// untouched when it cannot (kNotPossible: the caller rewrites), or as it was after a failure
// (kFailed, the reason in `*error`). `in_run`: a run of adds into this archive has begun.
Appended AppendInPlace(const std::string& archive, platform::ReadWriteFile& file,
                       std::vector<NewMember>& members, const AddOptions& options, bool in_run,
                       std::string* error);

}  // namespace tarvo::lzh
