// Streaming file access for the archiver: sequential reads and writes of any size with bounded
// memory, positioned rewrites (headers are patched once the packed size is known),
// file facts (size, time stamp, attribute bits, Unix mode) and the rename that ends a crash-safe
// write. One implementation per system (FileIo_posix.cpp, FileIo_win32.cpp), chosen by CMake.
//
// Paths are UTF-8 on Windows (turned into UTF-16 at each call); on POSIX they are bytes, taken as
// they are, so a folder whose name is not UTF-8 works like any other.
//
// Nothing here throws; every operation reports failure by its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::lzh {

// A file opened for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // nullptr when the file cannot be opened.
  static std::unique_ptr<InputFile> Open(const std::string& path);
  // Reads up to `n` bytes; returns the count read (0 at the end), or -1 on an error.
  virtual int64_t Read(void* data, size_t n) = 0;
  virtual bool Seek(uint64_t offset) = 0;
  virtual std::optional<uint64_t> Size() = 0;
};

// One state of a file as the system reports it: which file it is (device and file number) and its
// size and times. Any write to the file moves its change time (POSIX ctime, which no program can
// set back; Windows ChangeTime) and usually its modification time, so two equal stamps of one open
// file taken apart in time mean that nobody wrote to it in between, as far as the file system's
// clock can tell. Fields a system does not have stay 0.
struct FileStamp {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // in the system's own epoch and resolution, compared only
  int64_t changed_ns = 0;
  // A device of 0 is not known: wine reports volume serial 0 through a handle that created the
  // file. The file number, size, both times and the archive's last bytes still have to agree.
  bool operator==(const FileStamp& o) const {
    const bool same_device = device == o.device || device == 0 || o.device == 0;
    return same_device && file == o.file && size == o.size && modified_ns == o.modified_ns &&
           changed_ns == o.changed_ns;
  }
};

// A file opened for writing: created new (failing when it exists) and owned by the caller, who
// deletes it on failure.
//
// While the object lives the file counts as in use: RemoveIfUnused leaves it alone (POSIX: an
// exclusive flock on it; Windows: an open handle that does not share delete access with others).
// A caller that renames the file into place therefore keeps the object until after the rename.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // nullptr when the file exists already or cannot be created.
  static std::unique_ptr<OutputFile> CreateNew(const std::string& path);
  // An existing file opened for writing in place (new members appended to an archive), held
  // against other writers while the object lives (POSIX: an exclusive flock; Windows: no write
  // sharing). nullptr when it cannot be opened or another writer holds it. Writing starts at 0.
  static std::unique_ptr<OutputFile> OpenExisting(const std::string& path);
  virtual bool Write(const void* data, size_t n) = 0;
  virtual bool Seek(uint64_t offset) = 0;
  virtual bool Truncate(uint64_t size) = 0;
  // Flushes to the disk, so a rename that follows never exposes a half-written file.
  virtual bool Sync() = 0;
  // Flushes the data and what reading it back needs (the size), but not the times alone: after
  // an overwrite in place that does not change the size this spares a journal commit.
  virtual bool SyncData() = 0;
  // Reads exactly `n` bytes at `offset` without moving the write position; false otherwise.
  virtual bool ReadAt(uint64_t offset, void* data, size_t n) = 0;
  // The file's stamp as it is now; nullopt when the system cannot say.
  virtual std::optional<FileStamp> Stamp() = 0;
  virtual bool Close() = 0;
};

// Copies `length` bytes of `from`, starting at `offset`, to the current end of `to`, in the
// system's bulk way (copy_file_range where it works, large blocks otherwise). False when `from`
// ends early or a read or write fails. Both files must come from this file's Open/CreateNew.
bool CopyRange(InputFile& from, uint64_t offset, uint64_t length, OutputFile& to);

struct FileFacts {
  uint64_t size = 0;
  int64_t unix_mtime = 0;   // seconds since 1970-01-01 UTC
  uint32_t dos_mtime = 0;   // MS-DOS local date-time of the same instant
  uint32_t attributes = 0;  // read-only 1, hidden 2, system 4, archive 32 (as Windows numbers them)
  std::optional<uint16_t> unix_mode;  // permission and type bits, where the system has them
  bool is_regular = false;
};

// Facts about an existing file; nullopt when it does not exist or cannot be examined.
std::optional<FileFacts> StatFile(const std::string& path);

// True when anything (file or folder) exists at `path`.
bool PathExists(const std::string& path);

// Renames `from` over `to` in one step (both in one folder), replacing `to`.
bool RenameReplacing(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

// The names of the entries of `folder` ("" is the current folder), "." and ".." left out; empty
// when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// Removes the regular file at `path` when no OutputFile of any living process holds it (see
// OutputFile), never following a symbolic link. False when it is in use, not a regular file or
// cannot be removed.
bool RemoveIfUnused(const std::string& path);

// The folder part of `path` including its last separator ('/' everywhere, also '\\' and ':' on
// Windows), and the name part after it.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// MS-DOS local date-time of a Unix time, as this system's time zone sees it.
uint32_t UnixToDosTime(int64_t unix_time);

}  // namespace tarvo::lzh
