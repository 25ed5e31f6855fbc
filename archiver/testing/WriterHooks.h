// What the writer's tests set at the writer's seams (archiver/WriterSeams.h). Only a test that
// links archiver/testing/WriterSeams.cpp has these; the library itself has no such setting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::platform {
class ReadWriteFile;
}  // namespace tarvo::platform

namespace tarvo::lzh {

// Called with the path of what an add wrote (the temporary archive, or the archive that members
// were appended to) and the writer's own open file, once it is written and flushed and before it
// is checked, so a test can damage it there (through `file`: the system may refuse other
// writers). Null (the default) calls nothing.
void SetBeforeCheckHookForTesting(void (*hook)(const std::string& path,
                                               platform::ReadWriteFile& file));

// Wraps the existing archive as an add opens it (to append to it, or to copy its members), so
// that a test can make one of its operations fail. Null (the default) wraps nothing.
void SetArchiveFileWrapperForTesting(std::unique_ptr<platform::ReadWriteFile> (*wrap)(
    std::unique_ptr<platform::ReadWriteFile> file));

// How many adds in this process walked the headers of an existing archive to find its end and
// its names. An add into the archive that the previous add of this process left, unchanged
// since, takes them from what that add recorded instead.
uint64_t HeaderWalksForTesting();

}  // namespace tarvo::lzh
