// The writer's seams (archiver/WriterSeams.h) as its tests define them: each one does what the
// test set through WriterHooks.h, and nothing while the test set nothing. Linked into a test, all
// three together, in place of the library's own.
#include <atomic>

#include "archiver/WriterSeams.h"
#include "archiver/testing/WriterHooks.h"
#include "platform/Files.h"

namespace tarvo::lzh {
namespace {

void (*before_check_hook)(const std::string& path, platform::ReadWriteFile& file) = nullptr;
std::unique_ptr<platform::ReadWriteFile> (*archive_file_wrapper)(
    std::unique_ptr<platform::ReadWriteFile>) = nullptr;
std::atomic<uint64_t> header_walks{0};

}  // namespace

namespace seams {

void Written(const std::string& path, platform::ReadWriteFile& file) {
  if (before_check_hook != nullptr) before_check_hook(path, file);
}

std::unique_ptr<platform::ReadWriteFile> Opened(std::unique_ptr<platform::ReadWriteFile> file) {
  return archive_file_wrapper != nullptr ? archive_file_wrapper(std::move(file)) : std::move(file);
}

void HeadersWalked() {
  ++header_walks;
}

}  // namespace seams

void SetBeforeCheckHookForTesting(void (*hook)(const std::string& path,
                                               platform::ReadWriteFile& file)) {
  before_check_hook = hook;
}

void SetArchiveFileWrapperForTesting(std::unique_ptr<platform::ReadWriteFile> (*wrap)(
    std::unique_ptr<platform::ReadWriteFile> file)) {
  archive_file_wrapper = wrap;
}

uint64_t HeaderWalksForTesting() {
  return header_walks.load();
}

}  // namespace tarvo::lzh
