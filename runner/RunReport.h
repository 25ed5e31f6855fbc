// RunReport: what a run did not back up and why, the run log that keeps it, and the notice that
// tells the user. A run that leaves a listed file without a fresh backup is never silent: every
// such file gets a line in TARVO.LOG beside the programs, and one message box at the end of the
// run names them.
//
// The texts are pure functions of the report, tested apart from any window; only
// AppendToRunLog touches a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace tarvo::runner {

// Why a listed file has no fresh backup from this run.
enum class SkipReason {
  kMissing,            // the listed file does not exist
  kFolder,             // the listed name is a folder
  kNotRegularFile,     // a FIFO, a device, a socket: never opened, since reading it may block
  kInUse,              // another program kept it open for the whole wait
  kCopyFailed,         // the copy failed (disk full, access denied, ...); the detail says why
  kTargetIsFolder,     // a folder takes the copy's name in the backup folder
  kNameTaken,          // another listed file lies in the backup folder under the copy's name
  kReservedName,       // the name is that of an archive, the settings file or the run log
  kAddFailed,          // the archiver failed to add its copy
  kArchiveNameLeaves,  // the archive name would leave the backup folder: no archive written
};

// Why a listed path that is not a regular file cannot be backed up (missing, a folder, or
// something else); `if_regular` for one that is.
SkipReason ReasonForKind(platform::FileKind kind, SkipReason if_regular);

struct SkippedFile {
  std::string path;
  SkipReason reason;
  std::string detail;  // the system's error text, when there is one
};

struct RunReport {
  platform::DateTime started;
  uint16_t schedule = 0;
  std::string mode;  // "copy", or "archive " and the archive's file name
  int listed = 0;    // non-empty entries of the file list
  std::vector<SkippedFile> skipped;
  // A run-level problem that touches every file (the archive name), or empty.
  std::string run_problem;
};

// The reason in the user's language (`japanese` true for the Japanese interface), with the
// detail after it when there is one.
std::string ReasonText(const SkippedFile& file, bool japanese);

// The log lines of a run: the run itself (date and time, schedule, mode, counts), then one per
// file not backed up. English, so logs read alike whatever the interface language; lines end in
// CR LF, as the settings file's do.
std::string RunLogLines(const RunReport& report);
// The log line of a due run that found no backup folder.
std::string MissingFolderLogLine(const platform::DateTime& when, uint16_t schedule,
                                 const std::string& folder);
// The log line of a run that found a settings file holding none of the settings.
std::string SettingsNotUnderstoodLogLine(const platform::DateTime& when,
                                         const std::string& settings_path);

// How many files the notice names before "and N more".
inline constexpr size_t kNoticeFileLimit = 10;
// The notice at the end of a run that left files without a backup; empty when all went well.
std::string RunNoticeText(const RunReport& report, bool japanese, const std::string& log_path);
// The notice of a due run that found no backup folder.
std::string MissingFolderNoticeText(const std::string& folder, bool japanese,
                                    const std::string& log_path);

// How much of the log is kept: the newest runs, up to this many bytes.
inline constexpr size_t kRunLogLimit = 64 * 1024;
// `existing` followed by `added`, cut from the front at a line start so that at most `limit`
// bytes remain (the newest lines are kept whole; a single line longer than the limit is kept).
std::string TrimmedLog(std::string_view existing, std::string_view added, size_t limit);
// Appends `lines` (UTF-8) to the log at `path` in the settings file's encoding (UTF-8 on POSIX,
// the ANSI code page on Windows), keeping the last kRunLogLimit bytes; the file is replaced
// crash-safely, so it is always the whole old log or the whole new one. False when it cannot be
// written.
bool AppendToRunLog(const std::string& path, const std::string& lines);

}  // namespace tarvo::runner
