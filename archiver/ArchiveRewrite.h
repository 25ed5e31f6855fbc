// The rewriting path of an add: the archive written anew into a temporary file beside it
// ("unlhaNNNNNN.tmp", created new and held in use until after the rename), flushed, read back and
// renamed over the old one, the folder flushed after the rename. On any failure the old archive
// is left exactly as it was (or absent, when there was none) and the temporary file is removed.
//
// The old archive's members are carried over byte for byte, runs of unchanged ones copied in
// bulk, with the replaced ones packed afresh in their places, then the new members and the end
// byte. A name that the old archive holds more than once (members a run of adds superseded) is
// written once, in the place of its first member, with the newest member's bytes.
//
// The sweep of the temporary files that killed adds left (RemoveLeftoverTemporaries, declared in
// ArchiveWriter.h) lives here too, beside the names it recognises.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archiver/MemberWriter.h"

namespace tarvo::lzh {

struct AddOptions;

// Writes the archive anew (the members of `old_file`, when there is one, and `members`), checks
// it through the file written and renames it over `archive`. False with the reason in `*error`.
bool RewriteArchive(const std::string& archive, std::unique_ptr<platform::ReadWriteFile> old_file,
                    std::vector<NewMember>& members, const AddOptions& options, std::string* error);

}  // namespace tarvo::lzh
