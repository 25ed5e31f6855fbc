// The library's side of the writer's seams (WriterSeams.h): nothing but the file passed through.
// Alone in this file, so that a program that defines all three itself never links these.
#include "archiver/WriterSeams.h"

#include "platform/Files.h"

namespace tarvo::lzh::seams {

void Written(const std::string&, platform::ReadWriteFile&) {}

std::unique_ptr<platform::ReadWriteFile> Opened(std::unique_ptr<platform::ReadWriteFile> file) {
  return file;
}

void HeadersWalked() {}

}  // namespace tarvo::lzh::seams
