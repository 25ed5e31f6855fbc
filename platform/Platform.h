// What the programs need of the operating system, apart from windows. One interface, one
// implementation per system (platform/posix, platform/win32), chosen by CMake.
//
// Two libraries: the platform core (tarvo_platform_core: Paths.h, Files.h, Text.h with the
// UTF-8 codec Utf8.h, included here) needs nothing but the system's base library and is linked by the archiver as well;
// tarvo_platform adds what only the programs need: locks, processes, run-time libraries, system
// folders, the Startup registration and help.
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

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace tarvo::platform {

// ---------------------------------------------------------------------------------------------
// The settings file's write lock

// A lock across processes on writing the file `path`: whoever holds it is the only writer of
// that file. The lock lives in a small file beside `path` (POSIX: "." + name + ".lock",
// Windows: name + ".lock", hidden), found without regard to letter case of `path`'s name, and
// is released when the object goes away or its process ends, however it ends.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Waits until the lock is free and takes it. nullptr when the lock file cannot be opened or
  // created (a read-only folder, a lock file that is not a regular file).
  [[nodiscard]] static std::unique_ptr<FileLock> Acquire(const std::string& path);
};

// Removes the temporary files that WriteFileAtomically leaves beside `path` when its process is
// killed in the middle of a write: only names of that pattern, only regular files (never links
// or folders). Call it only while holding the FileLock of `path` that every writer of it holds
// while it writes, so no living writer's file is touched. Returns how many were removed.
int RemoveAtomicWriteLeftovers(const std::string& path);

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
  [[nodiscard]] static Result Acquire(const std::string& name);
  // The lock of one folder (a program folder), the same for every process that names that
  // folder, whatever its environment (terminal, su, cron, another runtime or temporary folder).
  // POSIX: flock on the file "." + name + ".lock" in `folder` (created 0644 when missing, so
  // other users of the folder meet it too; opened for reading only where it may not be
  // written); where the folder holds no such file and none can be made (a read-only folder), on
  // a file named after the folder's device and inode in /tmp/tarvo-<uid> (a fixed place,
  // private to the user, not taken from the environment). Windows: a named mutex "TARVO-" and
  // the folder's volume serial number and file index, which needs no file at all.
  [[nodiscard]] static Result AcquireForFolder(const std::string& folder, const std::string& name);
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
  [[nodiscard]] static std::unique_ptr<DynamicLibrary> Load(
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

// The folder the system keeps its own configuration in, without a trailing separator. Windows:
// the Windows directory (GetWindowsDirectoryW). Linux has no Windows directory; its counterpart
// is "/etc", where the system's configuration lies (the default files to back up come from it).
std::string WindowsDirectory();
// The folder the system's shared libraries are searched in after the program folder, without a
// trailing separator. Windows: the system directory (GetSystemDirectoryW), where an installed
// UNLHA32.DLL lies. Linux has no system directory of that kind: it is the program folder, since
// the archiver library is installed beside the programs (LibraryFolders lists the system's own
// library folders separately).
std::string SystemDirectory();

// The files a first start of the settings program offers for backup, in order, whether they
// exist or not (the caller keeps those that exist). Windows: SYSTEM.DAT, USER.DAT, WIN.INI,
// SYSTEM.INI in the Windows directory, then AUTOEXEC.BAT and CONFIG.SYS in the root of its drive.
// POSIX, as their counterparts: the system's configuration in /etc that a broken machine is
// hardest to rebuild without (fstab, hosts, passwd, group), then the user's log-on scripts
// ~/.profile and ~/.bashrc (left out when $HOME is unknown).
std::vector<std::string> DefaultBackupFiles();

// The user's own folder for what a program keeps about its runs (the runner's log when the
// program folder cannot be written), without a trailing separator; not created. POSIX:
// $XDG_STATE_HOME/tarvo (an absolute $XDG_STATE_HOME), else ~/.local/state/tarvo. Windows:
// %LOCALAPPDATA%\TARVO (the shell's CSIDL_LOCAL_APPDATA). "" when it cannot be found.
std::string UserStateFolder();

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
[[nodiscard]] bool MakeShellLink(const std::string& target, const std::string& link_path,
                                 const std::string& description, const std::string& working_dir);
// The program the Startup registration `link_path` starts, as the registration names it; nullopt
// when the file is missing, cannot be read or names no program. Windows: the shell link's target
// path (IShellLinkW). POSIX: the program of the entry's Exec key (its first argument, with the
// entry's escapes and quoting undone).
[[nodiscard]] std::optional<std::string> ReadShellLinkTarget(const std::string& link_path);
// The longest part MakeShellLink accepts. Windows: 260 UTF-16 units, the buffers of the shell
// link calls. POSIX: 4095 bytes, the longest path the system takes.
extern const std::size_t kMaxLinkPartLength;

// ---------------------------------------------------------------------------------------------
// Help

// Opens the help file at its contents page; `owner` is the native handle of the owner window
// (HWND on Windows) or nullptr. Windows: when `help_file` exists, WinHelp with HELP_CONTENTS on
// it (true when the request was passed on); otherwise the help document beside it (same stem,
// ".html") in the user's browser (ShellExecuteExW "open"; an opener that ends within a few
// seconds with a failure code, as wine's does when no browser is there, counts as a failure).
// POSIX: that help document with the desktop's opener, "xdg-open", started without a shell and
// not waited for. False when the document is missing or nothing could be started to show it.
[[nodiscard]] bool ShowHelpContents(const std::string& help_file, void* owner = nullptr);
// Closes a help window opened for `help_file` (WinHelp HELP_QUIT); nothing elsewhere.
void QuitHelp(const std::string& help_file, void* owner = nullptr);

// ---------------------------------------------------------------------------------------------
// Whether two paths name one file

// The absolute form of `path` for comparing paths that do not (all) exist: "." and ".."
// removed, the part that exists resolved as the system resolves it (symbolic links on POSIX;
// short 8.3 names, "\\?\" prefixes and the drive behind a path on Windows), and letter case
// folded only where the file system folds it (Windows: upper case; POSIX: kept). A bare drive
// "D:" is its root (BareDriveAsRoot).
std::string NormalisedPath(const std::string& path);

// Whether two paths name one file or folder: by identity when both exist, by NormalisedPath
// otherwise; a bare drive "D:" is its root. This is what "the same file" means for every decision
// that protects a file.
bool SameFile(const std::string& a, const std::string& b);
// Whether the folder that holds `file` is `folder` (only directly in it, not in a sub-folder),
// judged as SameFile judges.
bool IsInFolder(const std::string& file, const std::string& folder);

// The local date and time of day.
struct DateTime {
  Date date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
DateTime LocalDateTime();

}  // namespace tarvo::platform
