// Files by path: what a path names, reading and writing whole files crash-safely, copies and
// renames shaped after the Windows calls the programs were written for, random-access reading
// and writing (archives) and creating files below a folder without following links (extraction).
//
// Part of the platform core (see Paths.h). Every path is UTF-8 on Windows and bytes as given on
// POSIX. Operations that can fail report it by their result and never throw; LastErrorText then
// says the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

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
[[nodiscard]] std::optional<uint32_t> GetAttributes(const std::string& path);
// Sets the attribute bits; bits without a counterpart on this system are ignored. On POSIX,
// read-only removes every write permission and clearing it gives the owner write permission.
[[nodiscard]] bool SetAttributes(const std::string& path, uint32_t attributes);

// Copies a file with its content, time stamps and attributes. Fails when `to` exists and
// `replace` is false; with `replace` true a read-only target is not replaced either (as Windows).
[[nodiscard]] bool CopyFile(const std::string& from, const std::string& to, bool replace);
// Moves (renames) a file; fails when `to` exists.
[[nodiscard]] bool MoveFileNoReplace(const std::string& from, const std::string& to);
// Renames `from` over `to` in one step, replacing it; both in one folder. The crash-safe writes
// of the settings file, the copy backup and the archiver end with this.
[[nodiscard]] bool ReplaceFile(const std::string& from, const std::string& to);
// Replaces `to` by a copy of `from` (content, time stamps and attributes) without ever leaving it
// half-written: the copy goes to a temporary file ("~copy-" and random letters) in the folder of
// `to`, held so that RemoveStaleTemporaries sees it is being written, and is renamed over `to`
// once complete. Only a regular `from` is copied (never a FIFO, a device or a folder, which are
// not opened in a way that can block). A read-only, hidden or system `to` is replaced all the same.
// With `clear_attributes` the new copy ends without the read-only, hidden, system and archive bits.
// On any failure `to` stays as it was, attributes included, and no temporary file is left.
[[nodiscard]] bool ReplaceWithCopy(const std::string& from, const std::string& to,
                                   bool clear_attributes);
// How the temporary files of ReplaceWithCopy begin.
inline constexpr char kCopyTemporaryPrefix[] = "~copy-";
[[nodiscard]] bool DeleteFile(const std::string& path);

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
// permissions of an existing file. On any failure, a read-only `path` or a folder in its place
// included, leaves `path` as it was and no temporary file behind, and says the system's reason
// (a read-only file fails as the system refuses it: access denied).
[[nodiscard]] Status WriteFileAtomically(const std::string& path, std::string_view data);
// The whole content of a regular file (or a link to one) into `content`, whose storage is
// reused. False (and `content` unspecified) when the file cannot be read or is anything else (a
// folder, a FIFO, a device): such a file is never opened in a way that can block or read for
// ever.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& content);
// The whole content of a file; nullopt when it cannot be read.
[[nodiscard]] inline std::optional<std::string> ReadWholeFile(const std::string& path) {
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

// Creates `path` and the folders missing on its way; true when it is a folder afterwards.
[[nodiscard]] bool CreateFolders(const std::string& path);

// Adds execute permission for everybody who may read `path`. Windows has no such bit: true.
[[nodiscard]] bool MakeExecutable(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Random-access reading

// A regular file opened for reading at any offset (an archive). Anything but a regular file
// (a folder, a FIFO, a device) is refused, and opening never blocks.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // nullptr when `path` cannot be opened for reading or is no regular file.
  [[nodiscard]] static std::unique_ptr<RandomAccessFile> Open(const std::string& path);
  // The size when it was opened.
  virtual uint64_t Size() const = 0;
  // Reads up to `n` bytes from `offset` into `out`: the count read, fewer than `n` only at the
  // end of the file; -1 on a read error.
  [[nodiscard]] virtual int64_t ReadAt(uint64_t offset, void* out, size_t n) = 0;
};

// ---------------------------------------------------------------------------------------------
// Creating below a folder (extraction)

// How a creation below a folder went: done; refused because a symbolic link (Windows: a reparse
// point) or something that is not a folder lies on the way or has the name; or failed for another
// reason (the folder cannot be created, no permission, a disk error).
enum class Placement { kDone, kRefused, kFailed };

// Creates the folders of `relative` ('/' between parts) below the folder `root`, walking one part
// at a time relative to the folder reached so far and never following a link: a link on the way
// is kRefused, whatever it points at. The root itself is taken as it is (the user chose it).
// `reason` says why on anything but kDone (English, without the path).
[[nodiscard]] Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                                           std::string* reason);

// What lies at `relative` below the folder `root`, walked as CreateFoldersBelow walks but creating
// nothing: kRegular only for a regular file reached through real folders; a symbolic link
// (Windows: a reparse point) on the way or at the name is kOther, a missing part kMissing.
FileKind KindBelow(const std::string& root, const std::string& relative);

// A file written from its start, made new by CreateBelow. Writes are buffered and go to a
// temporary file beside the name (".tarvo-" and 12 hex digits ".tmp"); Close puts it in place.
// Until then a file that held the name is untouched, so a write or check that fails never costs
// it. An object destroyed without Close removes its temporary file.
class NewFile {
 public:
  virtual ~NewFile() = default;
  // Creates the file `relative` below `root` as CreateFoldersBelow walks, its folders as needed.
  // An existing regular file of that name is replaced by Close, not written into; a link, a
  // folder or anything else there is kRefused. nullptr with `placement` and `reason` set on
  // failure.
  [[nodiscard]] static std::unique_ptr<NewFile> CreateBelow(const std::string& root,
                                                            const std::string& relative,
                                                            Placement* placement,
                                                            std::string* reason);
  [[nodiscard]] virtual bool Write(const void* data, size_t n) = 0;
  // The modification time (seconds since 1970 UTC) and the permission bits of the open file
  // itself, never of whatever its path leads to now; call them after the last Write. On Windows
  // only the write bits count, as the read-only attribute.
  [[nodiscard]] virtual bool SetModifiedTime(int64_t unix_time) = 0;
  [[nodiscard]] virtual bool SetMode(uint16_t mode) = 0;
  // Flushes what is buffered, with `sync` to the disk as well, closes the file and renames it
  // over its name (with `sync` the folder is flushed after the rename where the system allows).
  // False when any write, the close or the rename failed, or when something other than a regular
  // file took the name meanwhile: then the temporary file is removed and the name untouched.
  [[nodiscard]] virtual bool Close(bool sync = false) = 0;
  // Closes the file when it is still open and removes it (a failed extraction: the temporary
  // file; a check that failed after Close: the file at its name), through the folder it was made
  // in.
  virtual void Discard() = 0;
};

// ---------------------------------------------------------------------------------------------
// Archives written in place

// A regular file open for reading and writing at any offset (an archive being written or
// appended to). Nothing here blocks; every operation reports failure by its result.
//
// While the object lives the file counts as in use: RemoveIfUnused leaves it alone (POSIX: an
// exclusive flock on it; Windows: a handle that does not share write or delete access). A caller
// that renames the file into place therefore keeps the object until after the rename.
class ReadWriteFile {
 public:
  virtual ~ReadWriteFile() = default;
  // A new file, failing when `path` exists: the caller owns it and deletes it on failure. Others
  // may read it and rename it meanwhile. nullptr when it exists or cannot be created.
  [[nodiscard]] static std::unique_ptr<ReadWriteFile> CreateNew(const std::string& path);
  // An existing regular file, held against other writers while the object lives. A symbolic
  // link (Windows: a reparse point) at `path` is never followed: the archive a name leads to
  // elsewhere is not written. nullptr when it cannot be opened, is a link or anything but a
  // regular file, or another writer holds it. Writing starts at 0.
  [[nodiscard]] static std::unique_ptr<ReadWriteFile> OpenExisting(const std::string& path);
  // Writes all `n` bytes at the write position, which moves past them.
  [[nodiscard]] virtual bool Write(const void* data, size_t n) = 0;
  [[nodiscard]] virtual bool Seek(uint64_t offset) = 0;
  [[nodiscard]] virtual bool Truncate(uint64_t size) = 0;
  // Flushes to the disk, so a rename that follows never exposes a half-written file.
  [[nodiscard]] virtual bool Sync() = 0;
  // Flushes the data and what reading it back needs (the size), but not the times alone: after
  // an overwrite in place that does not change the size this spares a journal commit.
  [[nodiscard]] virtual bool SyncData() = 0;
  // Reads exactly `n` bytes at `offset` without moving the write position; false otherwise.
  [[nodiscard]] virtual bool ReadAt(uint64_t offset, void* data, size_t n) = 0;
  // The stamp of the open file as it is now (kind kRegular), whatever its path leads to;
  // nullopt when the system cannot say. Any write moves its change time.
  [[nodiscard]] virtual std::optional<FileStamp> Stamp() = 0;
  // A reader of this very file (not of whatever its path names now), with the size it has now:
  // what was written is checked through the file that was written. nullptr when the system
  // refuses a second handle.
  [[nodiscard]] virtual std::unique_ptr<RandomAccessFile> Reader() = 0;
  [[nodiscard]] virtual bool Close() = 0;
};

// Serialises the writers of one file across processes: a lock file at a name of the caller's
// choosing (beside the file it guards), held exclusively while the object lives and let go when
// the process ends in any way, so a killed writer never blocks the next. POSIX: an exclusive
// flock on the lock file, which the holder removes before letting go (a waiter that locked a
// removed file tries again); Windows: the file opened without sharing and deleted on close.
class NameLock {
 public:
  virtual ~NameLock() = default;
  // Waits up to `timeout_ms` for the lock. A symbolic link (reparse point) at `lock_path` is
  // never followed. nullptr with the reason in `*reason` when it was not had in time or the lock
  // file cannot be made (a read-only folder).
  [[nodiscard]] static std::unique_ptr<NameLock> Acquire(const std::string& lock_path,
                                                         int timeout_ms, std::string* reason);
};

// True when `path` itself is a symbolic link (Windows: a reparse point), wherever it leads.
bool IsLink(const std::string& path);

// Makes a rename in the folder of `path` (a file in it, or the folder itself ending in a
// separator) durable: POSIX fsyncs the folder; on Windows the renames of this layer are written
// through (MOVEFILE_WRITE_THROUGH) already, and this is true.
[[nodiscard]] bool FlushFolderOf(const std::string& path);

// Copies `length` bytes of `from`, starting at `offset`, to the write position of `to`, in the
// system's bulk way (copy_file_range where it works, large blocks otherwise). False when `from`
// ends early or a read or write fails.
[[nodiscard]] bool CopyRange(RandomAccessFile& from, uint64_t offset, uint64_t length,
                             ReadWriteFile& to);

// Removes the regular file at `path` when no ReadWriteFile of any living process holds it, never
// following a symbolic link (Windows: a reparse point). False when it is in use, not a regular
// file or cannot be removed.
[[nodiscard]] bool RemoveIfUnused(const std::string& path);

// What an archive stores of a file it packs.
struct FileFacts {
  uint64_t size = 0;
  int64_t unix_mtime = 0;   // seconds since 1970-01-01 UTC
  uint32_t dos_mtime = 0;   // MS-DOS local date-time of the same instant
  uint32_t attributes = 0;  // Attribute bits; on POSIX read-only alone (no write permission)
  std::optional<uint16_t> unix_mode;  // permission and type bits, where the system has them
  bool is_regular = false;
};
// Facts about an existing file, links followed; nullopt when it does not exist or cannot be
// examined.
[[nodiscard]] std::optional<FileFacts> StatFile(const std::string& path);

// MS-DOS local date-time of a Unix time, as this system's time zone sees it; 1980-01-01 for
// earlier times.
uint32_t UnixToDosTime(int64_t unix_time);

// True when anything exists at `path` (on POSIX a symbolic link too, wherever it leads).
bool PathExists(const std::string& path);

// The names of the entries of `folder` ("" is the current folder), "." and ".." left out; empty
// when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// ---------------------------------------------------------------------------------------------
// What a path names

// What lies at a path, links followed: a regular file, a folder, something else (a FIFO, a
// device, a socket; on Windows a device name such as NUL or CON), or nothing. Never opens the path
// in a way that can block.
FileKind KindOf(const std::string& path);

// The file system's identity of a file or folder, links followed: device and inode on POSIX,
// volume serial number and file index on Windows. nullopt when the path does not exist.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> IdentityOf(const std::string& path);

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

}  // namespace tarvo::platform
