// Adds files to an LZH archive, crash-safe: the new archive is written to a temporary file in
// the archive's folder, flushed to the disk, re-read (every header parsed, every member packed by
// this call decoded and checked against its CRC), and only then renamed over the old one. On any
// failure the old archive is left exactly as it was (or absent, when there was none) and no
// temporary file remains; the temporary files of adds that were killed are removed by the next
// add into the same folder.
//
// Members already in the archive are carried over byte for byte, whatever program made them and
// whatever their method or header level, copied in bulk and not decoded again, so an add costs
// what its own files cost plus a copy of the rest; a member with the same name as a file being
// added is replaced in its place, others keep their order, new ones are appended. New members
// that replace none are appended in place. The end and the member names of the archive the last
// add left are kept in memory, checked against the file's stamp and last bytes at the next add,
// so that adding one file after another into one archive does not read the archive each time.
//
// Adds into one archive are serialised across processes by a lock file beside it
// ("<archive>.lock"), and what an add wrote is read back through the file it wrote. A symbolic
// link (Windows: a reparse point) at the archive's name is refused, never followed.
//
// A run of adds (BeginAddRun ... EndAddRun) appends the members that replace others instead of
// rewriting the archive at each add: the newer member of a name supersedes the older, which stays
// until the run's end rewrites the archive once, each name in the place of its first member with
// its newest bytes. Any add outside a run that finds a name held twice (a run that never ended)
// rewrites the archive the same way.
#pragma once

#include <string>
#include <vector>

namespace tarvo::lzh {

struct AddOptions {
  int header_level = 2;          // 0, 1 or 2
  bool keep_attributes = false;  // store the file's attribute bits and Unix mode
};

// Adds `files` (UTF-8 on Windows, bytes as given on POSIX) to `archive` under their name parts,
// creating the archive when it does not exist. Each file is packed with -lh5-, or stored as -lh0-
// when packing does not make it smaller. Returns false with a short reason in `*error`.
bool AddToArchive(const std::string& archive, const std::vector<std::string>& files,
                  const AddOptions& options, std::string* error);

// Removes the temporary files ("unlhaNNNNNN.tmp") that interrupted adds left in `folder` (ending
// in a separator, or "" for the current folder), leaving any that a living add is writing.
// Returns how many were removed. AddToArchive calls it for the archive's folder.
int RemoveLeftoverTemporaries(const std::string& folder);

// Begins a run of adds into `archive` (spelled as the adds spell it) in this process: until
// EndAddRun, an add into it whose file replaces a member appends the new member after the old
// one (each add still durable and checked before it returns). One run at a time; a new one
// replaces an unfinished one.
void BeginAddRun(const std::string& archive);

// Ends the run into `archive`: when some name is held by more than one member, rewrites the
// archive (crash-safe, as an add) with each name once, the newest member in the place of the
// first; otherwise it reads no more than the headers (nothing when this process's last add left
// the archive). Missing archive: nothing to do. False with a reason in `*error` when the rewrite
// failed; the archive is then as the run left it (every member readable, the newest of a name
// last), and the next add or run's end tries again.
bool EndAddRun(const std::string& archive, std::string* error);

// True when two stored names denote one member: equal, ignoring ASCII letter case, as the file
// systems these archives come from do.
bool SameMemberName(const std::string& a, const std::string& b);

}  // namespace tarvo::lzh
