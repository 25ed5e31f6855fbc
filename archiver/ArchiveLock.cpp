#include "archiver/ArchiveLock.h"

namespace tarvo::lzh {
namespace {

// How long an add waits for another process's add into the same archive to end.
constexpr int kLockWaitMs = 60 * 1000;

}  // namespace

std::unique_ptr<ArchiveLock> ArchiveLock::Acquire(const std::string& archive, std::string* reason) {
  auto lock = platform::NameLock::Acquire(archive + ".lock", kLockWaitMs, reason);
  if (!lock) return nullptr;
  return std::make_unique<ArchiveLock>(std::move(lock));
}

}  // namespace tarvo::lzh
