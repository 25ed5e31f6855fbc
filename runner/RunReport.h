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
  kAddFailed,          // the archiver failed to add its copy; the detail is its reason
  kMemberNameTaken,    // an earlier listed file goes into the archive under the same name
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

// A problem of the whole run (not of one file), in both languages: the log takes the English
// text, the notice the user's language.
struct RunProblem {
  std::string english;
  std::string japanese;
};

struct RunReport {
  platform::DateTime started;
  uint16_t schedule = 0;
  std::string mode;  // "copy", or "archive " and the archive's file name
  int listed = 0;    // non-empty entries of the file list
  std::vector<SkippedFile> skipped;
  // Problems of the whole run: an archive that was not made as asked, a conversion that failed.
  std::vector<RunProblem> problems;
  // The archive this run wrote and its members that the archiver's test found damaged: their
  // backups in it cannot be restored. `damaged_cut`: the archiver's answer was cut, there may be
  // more.
  std::string tested_archive;
  std::vector<std::string> damaged;
  bool damaged_cut = false;
  // Lines for the log only (English): what the user need not be alarmed by.
  std::vector<std::string> notes;
  // Why the run record could not be written to the settings file, or empty; and the program
  // folder that holds that file.
  std::string record_error;
  std::string program_folder;
};

// Whether the run left anything to tell: a file not backed up, a problem, a damaged member or a
// run record that could not be saved.
bool HasTrouble(const RunReport& report);

// The reason in the user's language (`japanese` true for the Japanese interface), with the
// detail after it when there is one.
std::string ReasonText(const SkippedFile& file, bool japanese);

// How many bytes of the log one run's lines may take: the rest of the cap keeps older runs.
inline constexpr size_t kRunLinesLimit = 32 * 1024;
// The log lines of a run: the run itself (date and time, schedule, mode, counts), its problems,
// damaged members and notes, then one per file not backed up. English, so logs read alike
// whatever the interface language; lines end in CR LF, as the settings file's do. When the file
// lines would make the whole longer than `limit` bytes, the ones that do not fit are left out and
// a last line says "… and N more": the run line always stays.
std::string RunLogLines(const RunReport& report, size_t limit = kRunLinesLimit);
// The log line of a due run that found no backup folder (`folder` empty: none is set).
std::string MissingFolderLogLine(const platform::DateTime& when, uint16_t schedule,
                                 const std::string& folder);
// The log line of a run that found a settings file holding none of the settings.
std::string SettingsNotUnderstoodLogLine(const platform::DateTime& when,
                                         const std::string& settings_path);
// The log line of a runner that ended at once because another one held the program folder.
std::string AnotherRunnerLogLine(const platform::DateTime& when);

// How many files the notice names before "and N more".
inline constexpr size_t kNoticeFileLimit = 10;
// What a notice says in place of the log's path when the log could not be written.
std::string LogNotWrittenText(bool japanese);
// The notice at the end of a run that left files without a backup; empty when all went well.
std::string RunNoticeText(const RunReport& report, bool japanese, const std::string& log_path);
// The notice of a due run that found no backup folder (`folder` empty: none is set).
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
// Every writer holds the log's FileLock while it writes, so the temporary files of writers that
// were killed (".TARVO.LOG.tmp-*") are swept first.
[[nodiscard]] bool AppendToRunLog(const std::string& path, const std::string& lines);

// Appends `lines` to the log (kRunLogFileName) in `program_folder` and, when that cannot be written
// (a folder the user may not write), to the log in `state_folder` (the user's own, created when
// missing; empty: none). The path written, or "" when neither could be.
[[nodiscard]] std::string WriteRunLog(const std::string& program_folder,
                                      const std::string& state_folder, const std::string& lines);

}  // namespace tarvo::runner
