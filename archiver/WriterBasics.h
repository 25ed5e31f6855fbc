// What the parts of the archive writer share about paths, member names and failures: the name
// part a file is stored under, the key two names compare by, which members hold a file of their
// own, and the failure with a reason.
#pragma once

#include <cstdint>
#include <string>

#include "archiver/LzhHeader.h"

namespace tarvo::lzh {

// The size fields of a member hold 32 bits.
inline constexpr uint64_t kMaxMemberSize = 0xFFFFFFFFull;

// Sets `*error` to `reason` and returns false, for the many ways an add fails.
bool FailWith(std::string* error, std::string reason);

// The folder part of `path` including its last separator, and the name part after it: after its
// last '/' (which separates on every system, and which callers use in the paths they give) or
// after the last separator of the system's own (on Windows '\\' and ':'), whichever comes later.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// A stored name as SameMemberName compares it: ASCII letters lowered.
std::string NameKey(const std::string& name);

// True for a member that holds a file under a name of its own: one that an add of that name
// replaces, and of which an archive keeps the newest alone when the name comes twice (a run of
// adds appended the newer). Folder entries (and members whose name is empty, as some programs
// store a folder) are carried over whatever their names.
bool IsNamedFile(const MemberHeader& member);

}  // namespace tarvo::lzh
