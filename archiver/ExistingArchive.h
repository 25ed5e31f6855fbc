// The existing archive as an add takes it: opened for reading and writing, never through a
// symbolic link (Windows: a reparse point), on every way an add can take (appending would write
// into the file it leads to, and a rewrite would copy that file's members).
#pragma once

#include <memory>
#include <string>

#include "platform/Files.h"

namespace tarvo::lzh {

// False with the reason in `*error` when a link lies at the archive's name.
bool RefuseLink(const std::string& archive, std::string* error);

// Opens the existing archive for an add, never through a link. nullptr with the reason when
// there is an archive that cannot be had; nullptr with `*exists` false when there is none.
std::unique_ptr<platform::ReadWriteFile> OpenExistingArchive(const std::string& archive,
                                                             bool* exists, std::string* error);

}  // namespace tarvo::lzh
