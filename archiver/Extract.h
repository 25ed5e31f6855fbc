// Extraction of an LZH archive into a folder, safe against hostile member names and against links
// planted in the destination beforehand: nothing is ever written outside the destination. Stored
// names are untrusted bytes; they become paths only through SafeRelativePath, and reach a report
// only through PrintableName.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/ArchiveReader.h"

namespace tarvo::lzh {

// The path below the destination that a stored name may take, with '/' between its parts, or
// nullopt when the member must be refused. Both '/' and '\' separate parts (a '\' that is the
// second byte of a Shift-JIS character in a non-UTF-8 name does not). A leading root, drive letter
// ("C:") or UNC prefix is dropped, so an absolute name lands inside the destination as the other
// readers place it; empty and "." parts are dropped. Refused: any ".." part, and parts made only
// of dots and blanks (which Windows would shorten to ".."). Control characters and ':' become '_';
// parts that Windows reserves for devices (CON, NUL, COM1, ...) get a leading '_'. An empty
// result (the name was only a root) is refused as well.
std::optional<std::string> SafeRelativePath(std::string_view stored_name);

// `name` with every control character, DEL and byte that is not UTF-8 written as \xNN and '\' as
// "\\", so that a report can never carry a terminal escape sequence.
std::string PrintableName(std::string_view name);

struct ExtractOptions {
  bool set_times = true;       // the member's modification time
  bool set_attributes = true;  // read-only, or the Unix mode of archives made on Unix
  // Asked, with the member's printable path, before a file that exists in the destination is
  // replaced; false keeps that file and skips the member. Unset: existing files are replaced.
  std::function<bool(const std::string& shown)> replace_existing;
};

struct ExtractSummary {
  int files = 0;    // written and verified
  int folders = 0;  // created for folder members
  int refused = 0;  // unsafe names, not written
  int failed = 0;   // data errors, CRC errors, unsupported methods, write errors
  int skipped = 0;  // an existing file kept (ExtractOptions::replace_existing said no)
};

// One line for each member, already printable, e.g. "extracted docs/a.txt".
using ExtractReport = std::function<void(const std::string& line)>;

// Extracts every member of `reader` below the folder `destination` (UTF-8; created when missing),
// replacing existing files (or as `options.replace_existing` says). Each file is decoded into a
// temporary file beside its name and takes the name only once its CRC checks: a member whose data
// fails its check leaves no file behind and an existing file of its name untouched. Folders
// and files are made one part at a time without following links (platform::NewFile::CreateBelow):
// a member whose way passes through a symbolic link or reparse point, or whose name a link holds,
// is refused and nothing is written for it. Goes on after a failed, refused or skipped member and
// returns false when there was any, or when the archive itself is malformed (with the reason in
// `*error`).
bool ExtractAll(ArchiveReader& reader, const std::string& destination,
                const ExtractOptions& options, const ExtractReport& report, ExtractSummary* summary,
                std::string* error);

}  // namespace tarvo::lzh
