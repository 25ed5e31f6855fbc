#include "archiver/AddRun.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "archiver/ArchiveLock.h"
#include "archiver/ArchiveRewrite.h"
#include "archiver/ArchiveWriter.h"
#include "archiver/ExistingArchive.h"
#include "archiver/KnownArchive.h"
#include "archiver/WriterBasics.h"

namespace tarvo::lzh {
namespace {

std::mutex run_mutex;
std::string run_archive;  // the archive of the run of adds begun, if any

// True when some name of the open archive is held twice (or the archive has bytes after its
// end, which a rewrite drops as well). Otherwise what is known of it is kept for the next add.
bool NeedsCompaction(const std::string& archive, platform::ReadWriteFile& file) {
  std::optional<KnownArchive> known = TakeKnown(archive);
  if (known && StillAsKnown(file, *known)) {
    if (!known->superseded) RememberArchive(archive, file, std::move(known->names), false);
    return known->superseded;
  }
  uint64_t end = 0;
  std::unordered_set<std::string> names;
  bool superseded = false;
  const bool whole = WalkArchive(file, &end, &names, &superseded);
  superseded = superseded || !whole;
  if (!superseded) RememberArchive(archive, file, std::move(names), false);
  return superseded;
}

}  // namespace

bool InRun(const std::string& archive) {
  std::lock_guard<std::mutex> lock(run_mutex);
  return !run_archive.empty() && run_archive == archive;
}

void BeginAddRun(const std::string& archive) {
  std::lock_guard<std::mutex> lock(run_mutex);
  run_archive = archive;
}

bool EndAddRun(const std::string& archive, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(run_mutex);
    if (run_archive == archive) run_archive.clear();
  }
  if (!RefuseLink(archive, error)) return false;
  const bool sweep = !FolderAsLeft(archive);
  std::string reason;
  auto lock = ArchiveLock::Acquire(archive, &reason);
  if (!lock) return FailWith(error, "cannot compact " + archive + ": " + reason);
  bool ok = true;
  if (sweep) RemoveLeftoverTemporaries(FolderOf(archive));
  bool exists = false;
  std::unique_ptr<platform::ReadWriteFile> old = OpenExistingArchive(archive, &exists, error);
  if (exists && !old) {
    ok = false;
  } else if (old && NeedsCompaction(archive, *old)) {
    std::vector<NewMember> none;
    ok = RewriteArchive(archive, std::move(old), none, AddOptions{}, error);
  }
  lock.reset();
  if (ok) NoteFolderAfterAdd(archive);
  return ok;
}

}  // namespace tarvo::lzh
