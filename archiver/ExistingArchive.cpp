/*
 * Opens an existing archive for reading and writing for an add, refusing a symbolic link at its
 * name. OpenExistingArchive reports through *exists whether anything is at the path, and it checks
 * for a link both before opening and after a failed open. When the open fails it tells a path that
 * is not a file from one it cannot write. An opened file is passed through seams::Opened before it
 * is returned.
 */
#include "archiver/ExistingArchive.h"

#include "archiver/WriterBasics.h"
#include "archiver/WriterSeams.h"

namespace tarvo::lzh {

bool RefuseLink(const std::string& archive, std::string* error) {
  if (!platform::IsLink(archive)) return true;
  return FailWith(error, "the archive is a symbolic link, which is not followed: " + archive);
}

std::unique_ptr<platform::ReadWriteFile> OpenExistingArchive(const std::string& archive,
                                                             bool* exists, std::string* error) {
  *exists = platform::PathExists(archive);
  // When nothing is at the path this returns nullptr with *error untouched, so callers tell it
  // from a failure by *exists.
  if (!*exists) return nullptr;
  if (!RefuseLink(archive, error)) return nullptr;
  auto file = platform::ReadWriteFile::OpenExisting(archive);
  if (!file) {
    // The second check makes a link at the name report as a link rather than as a generic open
    // failure.
    if (!RefuseLink(archive, error)) return nullptr;
    const platform::FileStamp stamp = platform::StampOf(archive);
    if (stamp.kind != platform::FileKind::kRegular) {
      FailWith(error, "the archive path is not a file: " + archive);
    } else {
      FailWith(error, "cannot open " + archive + " (in use, or no permission to write it)");
    }
    return nullptr;
  }
  return seams::Opened(std::move(file));
}

}  // namespace tarvo::lzh
