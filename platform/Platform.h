// What the programs need of the operating system, apart from windows. One interface, one
// implementation per system (platform/posix, platform/win32), chosen by CMake.
//
// Every path and text here is UTF-8; the Win32 implementation converts to UTF-16 at its calls.
// Operations that can fail report it by their result and never throw, unless they say otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// <windows.h> defines CopyFile, DeleteFile and ReplaceFile as macros for its own A/W calls; they
// must not rename ours. Code that needs both includes <windows.h> first.
#ifdef CopyFile
#undef CopyFile
#endif
#ifdef DeleteFile
#undef DeleteFile
#endif
#ifdef ReplaceFile
#undef ReplaceFile
#endif

namespace tarvo::platform {

// ---------------------------------------------------------------------------------------------
// Paths

// '\\' on Windows, '/' elsewhere.
extern const char kPathSeparator;

// The folder of the running executable, ending in the separator.
std::string ProgramFolder();

// The text after the last separator (on Windows also after the last ':'); the whole path when
// there is none.
std::string FileNamePart(std::string_view path);
// Everything up to and including that separator; empty when there is none.
std::string FolderPart(std::string_view path);

// `folder` + `name`, with one separator between them (none added when `folder` is empty or
// already ends in one).
std::string JoinPath(std::string_view folder, std::string_view name);

// The path of a file named `name` in `folder` (which ends in the separator) found without regard
// to letter case: an existing file whose name matches exactly wins, then any file whose name
// matches in other letter case; when none exists, folder + name as given. On Windows the file
// system ignores case already and this is folder + name.
std::string ResolveNameIgnoringCase(const std::string& folder, const std::string& name);

// ---------------------------------------------------------------------------------------------
// Files

// True for an existing file; false for folders and for paths that do not exist.
bool FileExists(const std::string& path);
// True for an existing folder.
bool FolderExists(const std::string& path);

// File attribute bits, as Windows numbers them.
enum Attribute : uint32_t {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrArchive = 32,
};
// The four bits above; backups that clear attributes clear exactly these.
inline constexpr uint32_t kBackupAttributeMask =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// The attribute bits of a file, or nullopt when it cannot be read. On POSIX only read-only has a
// counterpart (no write permission for anybody); the other bits read as 0.
std::optional<uint32_t> GetAttributes(const std::string& path);
// Sets the attribute bits; bits without a counterpart on this system are ignored. On POSIX,
// read-only removes every write permission and clearing it gives the owner write permission.
bool SetAttributes(const std::string& path, uint32_t attributes);

// Copies a file with its content, time stamps and attributes. Fails when `to` exists and
// `replace` is false; with `replace` true a read-only target is not replaced either (as Windows).
bool CopyFile(const std::string& from, const std::string& to, bool replace);
// Moves (renames) a file; fails when `to` exists.
bool MoveFileNoReplace(const std::string& from, const std::string& to);
// Renames `from` over `to` in one step, replacing it; both in one folder. The crash-safe writes
// of the settings file, the copy backup and the archiver end with this.
bool ReplaceFile(const std::string& from, const std::string& to);
// Replaces `to` by a copy of `from` (content, time stamps and attributes) without ever leaving it
// half-written: the copy goes to a temporary file ("~copy-" and random letters) in the folder of
// `to`, held so that RemoveStaleTemporaries sees it is being written, and is renamed over `to`
// once complete. Only a regular `from` is copied (never a FIFO, a device or a folder, which are
// not opened in a way that can block). A read-only, hidden or system `to` is replaced all the same.
// With `clear_attributes` the new copy ends without the read-only, hidden, system and archive bits.
// On any failure `to` stays as it was, attributes included, and no temporary file is left.
bool ReplaceWithCopy(const std::string& from, const std::string& to, bool clear_attributes);
// How the temporary files of ReplaceWithCopy begin.
inline constexpr char kCopyTemporaryPrefix[] = "~copy-";
bool DeleteFile(const std::string& path);

// True when the file cannot be opened for reading with all sharing denied to other processes,
// whatever the reason (on POSIX: open plus a non-blocking exclusive flock). False when it can;
// the file is closed again at once. Anything but a regular file (a FIFO, a device, a folder)
// counts as in use and is never opened for reading, so the test cannot block.
bool FileInUse(const std::string& path);

// A name for a temporary file in `folder` (ending in the separator) that does not exist yet,
// beginning with `prefix`. The file is not created.
std::string TemporaryFileName(const std::string& folder, std::string_view prefix);

// Writes `data` to a temporary file in the folder of `path`, flushes it to the disk and renames
// it over `path`, so `path` is always either the whole old file or the whole new one. Keeps the
// permissions of an existing file. Returns false and leaves `path` as it was on any failure,
// including a read-only `path`.
bool WriteFileAtomically(const std::string& path, std::string_view data);
// The whole content of a regular file (or a link to one) into `content`, whose storage is
// reused. False (and `content` unspecified) when the file cannot be read or is anything else (a
// folder, a FIFO, a device): such a file is never opened in a way that can block or read for
// ever.
bool ReadWholeFile(const std::string& path, std::string& content);
// The whole content of a file; nullopt when it cannot be read.
inline std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::string content;
  if (!ReadWholeFile(path, content)) return std::nullopt;
  return content;
}

// What a path names, and what tells one state of a file from the next without reading it.
enum class FileKind { kMissing, kRegular, kFolder, kOther };
struct FileStamp {
  FileKind kind = FileKind::kMissing;
  // Identity: device and inode on POSIX; volume serial number and file index on Windows. A
  // file renamed over the path (how every write of ours ends) has another identity.
  uint64_t device = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  // Last write and last change, in nanoseconds since 1970 (as precise as the file system).
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of `path`, following links; kOther for anything that is neither a regular file nor
// a folder (a FIFO, a device, a socket). Never opens anything that can block.
FileStamp StampOf(const std::string& path);

// A lock across processes on writing the file `path`: whoever holds it is the only writer of
// that file. The lock lives in a small file beside `path` (POSIX: "." + name + ".lock",
// Windows: name + ".lock", hidden), found without regard to letter case of `path`'s name, and
// is released when the object goes away or its process ends, however it ends.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Waits until the lock is free and takes it. nullptr when the lock file cannot be opened or
  // created (a read-only folder, a lock file that is not a regular file).
  static std::unique_ptr<FileLock> Acquire(const std::string& path);
};

// Removes the temporary files that WriteFileAtomically leaves beside `path` when its process is
// killed in the middle of a write: only names of that pattern, only regular files (never links
// or folders). Call it only while holding the FileLock of `path` that every writer of it holds
// while it writes, so no living writer's file is touched. Returns how many were removed.
int RemoveAtomicWriteLeftovers(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Text encoding of the settings file

// On Windows the settings file is kept in the system's ANSI code page; these convert between it
// and UTF-8. Elsewhere both are the identity.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// ---------------------------------------------------------------------------------------------
// Process

// Holds the single-instance lock of the runner while it lives; a lock is free again once its
// process ends, however it ends. Windows: a named mutex. POSIX: flock on a file named after it
// in the user's runtime folder ($XDG_RUNTIME_DIR, else tarvo-<uid> in $TMPDIR or /tmp, made
// 0700 when missing), taken only where the folder is the user's own, not a link, and open to
// nobody else; a lock file that is a link or no regular file is refused.
class InstanceLock {
 public:
  enum class Outcome {
    kTaken,          // `lock` holds it
    kHeldByAnother,  // a living process holds a lock of that name
    kUnavailable,    // it could not be taken for any other reason; `reason` says which
  };
  struct Result {
    Outcome outcome = Outcome::kUnavailable;
    std::unique_ptr<InstanceLock> lock;
    std::string reason;  // English, with the path or the system's error where there is one
  };

  virtual ~InstanceLock() = default;
  static Result Acquire(const std::string& name);
};

// The folders a run-time library is taken from, in the order they are searched: the program
// folder first, then the system's library folders (Windows: the system directory; POSIX: the
// standard library folders of this machine's architecture). Never the current directory, never
// a folder from the environment.
std::vector<std::string> LibraryFolders();
// The full path of the first file `file_name` in `folders` (each ending in the separator or
// not), or "" when none holds it. A name with a separator is no library name: "".
std::string FindLibrary(const std::string& file_name, const std::vector<std::string>& folders);

// A library loaded at run time; freed when the object goes away.
class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;
  // Loads FindLibrary(file_name, folders) by its full path only. nullptr when it is not found or
  // cannot be loaded. Programs search LibraryFolders(); tests name the build's folder.
  static std::unique_ptr<DynamicLibrary> Load(
      const std::string& file_name, const std::vector<std::string>& folders = LibraryFolders());
  // The address of an exported entry, or nullptr.
  virtual void* Find(const char* entry) const = 0;
};

// "UNLHA32.DLL" on Windows, "libunlha32.so" elsewhere.
std::string ArchiverLibraryName();

// ---------------------------------------------------------------------------------------------
// Dates and system folders

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};
// Today's local date.
Date LocalDate();

// Windows: GetWindowsDirectoryW. POSIX: "/etc". No trailing separator.
std::string WindowsDirectory();
// Windows: GetSystemDirectoryW. POSIX: the program folder without its trailing separator (the
// archiver library is installed beside the programs). No trailing separator.
std::string SystemDirectory();

// The files a first start of the settings program offers for backup, in order, whether they
// exist or not (the caller keeps those that exist). Windows: SYSTEM.DAT, USER.DAT, WIN.INI,
// SYSTEM.INI in the Windows directory, then AUTOEXEC.BAT and CONFIG.SYS in the root of its drive.
// POSIX, as their counterparts: the system's configuration in /etc that a broken machine is
// hardest to rebuild without (fstab, hosts, passwd, group), then the user's log-on scripts
// ~/.profile and ~/.bashrc (left out when $HOME is unknown).
std::vector<std::string> DefaultBackupFiles();

// ---------------------------------------------------------------------------------------------
// Startup registration

// The current user's Startup folder without a trailing separator, or "" when it cannot be found.
// Windows: the shell's CSIDL_STARTUP folder. POSIX: $XDG_CONFIG_HOME/autostart (~/.config/...).
std::string StartupFolderPath();
// "TARVO.lnk" on Windows, "TARVO.desktop" elsewhere.
std::string StartupLinkName();
// Writes the Startup registration `link_path` that starts `target` in `working_dir`, with
// `description`; an empty `working_dir` is left unset. Replaces an existing file of that name.
// Windows: a shell link through the shell link object (COM is initialised for the call when the
// thread has not done it); each part at most kMaxLinkPartLength UTF-16 units. POSIX: an XDG
// autostart entry (Type=Application, Name from the link's file name, Comment, Exec, Path),
// creating its folder when missing; no part may hold a line break, and each is at most
// kMaxLinkPartLength bytes. Returns false when any step fails or a part exceeds the limits
// (never cut).
bool MakeShellLink(const std::string& target, const std::string& link_path,
                   const std::string& description, const std::string& working_dir);
// The longest part MakeShellLink accepts. Windows: 260 UTF-16 units, the buffers of the shell
// link calls. POSIX: 4095 bytes, the longest path the system takes.
extern const std::size_t kMaxLinkPartLength;

// ---------------------------------------------------------------------------------------------
// Help

// Opens the help file at its contents page; `owner` is the native handle of the owner window
// (HWND on Windows) or nullptr. Windows: when `help_file` exists, WinHelp with HELP_CONTENTS on
// it (true when the request was passed on); otherwise the help document beside it (same stem,
// ".html") in the user's browser (ShellExecuteW "open"). POSIX: that help document with the
// desktop's opener, "xdg-open", started without a shell and not waited for. False when the
// document is missing or nothing could be started to show it.
bool ShowHelpContents(const std::string& help_file, void* owner = nullptr);
// Closes a help window opened for `help_file` (WinHelp HELP_QUIT); nothing elsewhere.
void QuitHelp(const std::string& help_file, void* owner = nullptr);

// ---------------------------------------------------------------------------------------------
// What a path names, and whether two paths name one file

// What lies at a path, links followed: a regular file, a folder, something else (a FIFO, a
// device, a socket; on Windows a device name such as NUL or CON), or nothing (FileKind is
// declared with FileStamp above). Never opens the path in a way that can block.
FileKind KindOf(const std::string& path);

// The file system's identity of a file or folder, links followed: device and inode on POSIX,
// volume serial number and file index on Windows. nullopt when the path does not exist.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> IdentityOf(const std::string& path);

// The absolute form of `path` for comparing paths that do not (all) exist: "." and ".."
// removed, the part that exists resolved as the system resolves it (symbolic links on POSIX;
// short 8.3 names, "\\?\" prefixes and the drive behind a path on Windows), and letter case
// folded only where the file system folds it (Windows: upper case; POSIX: kept).
std::string NormalisedPath(const std::string& path);

// Whether two paths name one file or folder: by identity when both exist, by NormalisedPath
// otherwise. This is what "the same file" means for every decision that protects a file.
bool SameFile(const std::string& a, const std::string& b);
// Whether the folder that holds `file` is `folder` (only directly in it, not in a sub-folder),
// judged as SameFile judges.
bool IsInFolder(const std::string& file, const std::string& folder);

// The system's text for the error of the last failed call of this layer on this thread (errno
// on POSIX, GetLastError on Windows), in English; empty when there is none.
std::string LastErrorText();

// Removes the leftovers of interrupted writes from `folder`: regular files whose names begin
// with `prefix` and that no living process is writing. A writer holds its temporary file open
// (POSIX: under an exclusive flock; Windows: without sharing) until it is renamed into place, so
// only files that can be taken exclusively and are older than `min_age_seconds` go; links,
// folders and other names are never touched. Returns how many files were removed.
int RemoveStaleTemporaries(const std::string& folder, std::string_view prefix,
                           int min_age_seconds = 60);

// The local date and time of day.
struct DateTime {
  Date date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
DateTime LocalDateTime();

}  // namespace tarvo::platform
