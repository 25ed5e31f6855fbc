// The three places where the archive writer meets whoever links it: what it wrote, just before
// the check reads it back; the existing archive it opened; and each walk of an archive's headers.
// They are resolved when a program is linked, not set at run time: the library's own definitions
// (WriterSeams.cpp) pass the file through and do nothing else, so the shipped library holds no
// switch that changes what it does. The writer's tests link their own definitions instead
// (archiver/testing/WriterSeams.cpp: damage what was written, make the archive's file fail, count
// the walks), which the linker takes before the library's.
#pragma once

#include <memory>
#include <string>

namespace tarvo::platform {
class ReadWriteFile;
}  // namespace tarvo::platform

namespace tarvo::lzh::seams {

// What an add wrote (the temporary archive, or the archive that members were appended to) at
// `path`, through the writer's own open `file`, written and flushed and not yet checked.
void Written(const std::string& path, platform::ReadWriteFile& file);

// The existing archive as an add opened it (to append to it, or to copy its members); the add
// works on what this returns.
std::unique_ptr<platform::ReadWriteFile> Opened(std::unique_ptr<platform::ReadWriteFile> file);

// An add walked the headers of an existing archive to find its end and its names.
void HeadersWalked();

}  // namespace tarvo::lzh::seams
