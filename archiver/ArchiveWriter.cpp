// The add itself: the files checked before anything is written, the archive's lock taken, and
// then the archive appended to in place (AppendInPlace.h) or rewritten (ArchiveRewrite.h).
#include "archiver/ArchiveWriter.h"

#include <memory>
#include <optional>
#include <vector>

#include "archiver/AddRun.h"
#include "archiver/AppendInPlace.h"
#include "archiver/ArchiveLock.h"
#include "archiver/ArchiveRewrite.h"
#include "archiver/ExistingArchive.h"
#include "archiver/KnownArchive.h"
#include "archiver/MemberWriter.h"
#include "archiver/WriterBasics.h"
#include "platform/Files.h"

namespace tarvo::lzh {
namespace {

// The add itself, with the archive's lock held.
bool AddLocked(const std::string& archive, std::vector<NewMember>& members,
               const AddOptions& options, bool sweep, std::string* error) {
  if (sweep) RemoveLeftoverTemporaries(FolderOf(archive));
  bool exists = false;
  std::unique_ptr<platform::ReadWriteFile> old = OpenExistingArchive(archive, &exists, error);
  if (exists && !old) return false;
  if (old) {
    switch (AppendInPlace(archive, *old, members, options, InRun(archive), error)) {
      case Appended::kDone:
        return true;
      case Appended::kFailed:
        return false;
      case Appended::kNotPossible:
        break;
    }
  }
  return RewriteArchive(archive, std::move(old), members, options, error);
}

}  // namespace

bool AddToArchive(const std::string& archive, const std::vector<std::string>& files,
                  const AddOptions& options, std::string* error) {
  if (options.header_level < 0 || options.header_level > 2) {
    return FailWith(error, "unknown header level");
  }
  // Everything that can be checked before writing is checked first.
  std::vector<NewMember> members;
  for (const std::string& path : files) {
    const auto facts = platform::StatFile(path);
    if (!facts || !facts->is_regular) return FailWith(error, "no such file: " + path);
    if (facts->size > kMaxMemberSize) return FailWith(error, "file of 4 GiB or more: " + path);
    NewMember m{path, NameOf(path), *facts};
    if (m.name.empty()) return FailWith(error, "no file name in " + path);
    // The same name twice in one command: the later file wins, as it would in two commands.
    for (auto it = members.begin(); it != members.end(); ++it) {
      if (SameMemberName(it->name, m.name)) {
        members.erase(it);
        break;
      }
    }
    members.push_back(std::move(m));
  }
  if (!RefuseLink(archive, error)) return false;
  if (const auto old = platform::StatFile(archive)) {
    if (!old->is_regular) return FailWith(error, "the archive path is not a file: " + archive);
    if (old->attributes & platform::kAttrReadOnly) {
      return FailWith(error, "the archive is read-only: " + archive);
    }
  }

  // Leftovers of interrupted adds are swept unless the folder is as this process's last add left
  // it: listing a backup folder that holds thousands of copies beside the archive on every add
  // would make each of the runner's per-file adds cost as much as the folder. Judged before the
  // lock file changes the folder.
  const bool sweep = !FolderAsLeft(archive);
  std::string reason;
  auto lock = ArchiveLock::Acquire(archive, &reason);
  if (!lock) return FailWith(error, "cannot add to " + archive + ": " + reason);
  const bool ok = AddLocked(archive, members, options, sweep, error);
  lock.reset();
  if (ok) NoteFolderAfterAdd(archive);
  return ok;
}

}  // namespace tarvo::lzh
