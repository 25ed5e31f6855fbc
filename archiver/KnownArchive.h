// What the last successful add in this process knows of the archive it left behind, so that the
// next add into the same archive (the runner adds one file per call) need not walk all its headers
// again to find the end and the names. It is used only while the archive is provably the one this
// process left: the same file with the same stamp (size, modification and change time), and the
// same bytes at its end. Anything else (another program wrote to it, it was replaced, copied back,
// cut) fails the check and the add walks the headers as usual (WalkArchive).
//
// One archive is kept, process-wide: the runner adds into one archive at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/Files.h"

namespace tarvo::lzh {

struct KnownArchive {
  std::string path;
  platform::FileStamp stamp;
  uint64_t end = 0;                       // offset of the end byte: the stamp's size - 1
  std::string tail;                       // the last bytes of the file, the end byte included
  std::unordered_set<std::string> names;  // NameKey of every member
  bool superseded = false;                // some name is held by more than one member
  platform::FileStamp folder;             // the archive's folder right after that add
};

// Takes what is known of `archive` out of the cache (an add that fails leaves it out).
std::optional<KnownArchive> TakeKnown(const std::string& archive);

// Records the archive as `file` (open, all written and flushed) now is, holding `names`.
void RememberArchive(const std::string& archive, platform::ReadWriteFile& file,
                     std::unordered_set<std::string> names, bool superseded);

// True when `file` (open with the archive) is still exactly as `known` says.
bool StillAsKnown(platform::ReadWriteFile& file, const KnownArchive& known);

// True when the last add in this process left `archive` and nothing was created, renamed or
// removed in its folder since (no leftover can have appeared there). Whether the archive itself
// is still as left is checked when the add opens it.
bool FolderAsLeft(const std::string& archive);

// Records the folder as it is once the add's lock file is gone again, for FolderAsLeft.
void NoteFolderAfterAdd(const std::string& archive);

// Where the archive in `file` ends and the names it holds (NameKey), by walking its headers;
// `*superseded` set when a name comes twice. False when it is no plain archive that ends exactly
// with its end byte (then only a rewrite can add to it).
bool WalkArchive(platform::ReadWriteFile& file, uint64_t* end,
                 std::unordered_set<std::string>* names, bool* superseded);

}  // namespace tarvo::lzh
