// One add at a time into one archive, whichever process makes it: the lock file
// "<archive>.lock" beside the archive, held from before an add reads the archive until after its
// rename or its last flush. Otherwise a rewrite in one process could rename its archive over the
// one another process is appending to. The lock dies with its process, so a killed add holds up
// nobody.
#pragma once

#include <memory>
#include <string>

#include "platform/Files.h"

namespace tarvo::lzh {

class ArchiveLock {
 public:
  // Waits up to a minute for the lock of `archive`. nullptr with the reason in `*reason` when
  // another program held it all that time, or the lock file cannot be made.
  [[nodiscard]] static std::unique_ptr<ArchiveLock> Acquire(const std::string& archive,
                                                            std::string* reason);

  explicit ArchiveLock(std::unique_ptr<platform::NameLock> lock) : lock_(std::move(lock)) {}

 private:
  std::unique_ptr<platform::NameLock> lock_;
};

}  // namespace tarvo::lzh
