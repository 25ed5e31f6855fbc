// The run of adds this process has begun (BeginAddRun ... EndAddRun in ArchiveWriter.h), and the
// compaction at its end: an add of the run appends a member that replaces another, and the end
// rewrites the archive once, each name in the place of its first member with its newest bytes.
#pragma once

#include <string>

namespace tarvo::lzh {

// True while a run of adds into `archive` (spelled as the adds spell it) is under way in this
// process.
bool InRun(const std::string& archive);

}  // namespace tarvo::lzh
