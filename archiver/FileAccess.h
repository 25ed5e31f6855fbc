// Files by path (UTF-8 on Windows, bytes as given on POSIX) for the archive reader, extraction and
// the self-extracting conversion, the same on every system: a random-access source to read archives
// from, an output file written in order, and the few folder, permission and time-stamp operations
// extraction needs. Nothing here throws. The system-specific part lies in
// FileSystem_{posix,win32}.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/ByteSource.h"
#include "archiver/FileSystem.h"

namespace tarvo::lzh::fileaccess {

class FileSource : public ByteSource {
 public:
  // nullptr when the file cannot be opened for reading.
  static std::unique_ptr<FileSource> Open(const std::string& path);
  ~FileSource() override;
  size_t ReadAt(uint64_t offset, void* out, size_t n) override;
  uint64_t Size() const override { return size_; }
  bool failed() const override { return failed_; }

 private:
  FileSource(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  size_t ReadFromFile(uint64_t offset, void* out, size_t n);
  std::FILE* file_;
  uint64_t size_;
  uint64_t position_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> window_;  // bytes of the file from window_offset_
  uint64_t window_offset_ = 0;
};

// How a creation below a destination folder went: done, refused because a link (or on Windows a
// reparse point) or something that is not a folder lies on the member's way or has its name, or
// failed for another reason.
using Placement = internal::Placement;

// A file written from the start; Close reports whether every write reached the file. A file that
// is destroyed without Close is closed, its errors ignored.
class OutputFile {
 public:
  // Creates or truncates `path`. nullptr when it cannot be opened for writing.
  static std::unique_ptr<OutputFile> Create(const std::string& path);
  // Creates the file `relative` ('/' between parts) below the folder `root`, and the folders on
  // its way, one part at a time without following any symbolic link or reparse point below the
  // root, so that nothing planted in the destination can send the data elsewhere. An existing
  // regular file is replaced (not written into); a link in its place is refused.
  static std::unique_ptr<OutputFile> CreateBelow(const std::string& root,
                                                 const std::string& relative, Placement* placement,
                                                 std::string* reason);
  ~OutputFile();
  bool Write(const void* data, size_t n);
  // The modification time and permission bits of the open file itself (after the last Write); on
  // Windows only the write bits count, as the read-only attribute.
  bool SetModifiedTime(int64_t unix_time);
  bool SetMode(uint16_t mode);
  // Flushes to the disk as well when `sync` is set (before a file is renamed into place).
  bool Close(bool sync = false);
  // Closes and removes the file (a failed extraction), through the folder it was made in when it
  // came from CreateBelow.
  void Discard();

 private:
  OutputFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  std::FILE* file_;
  std::string path_;               // from Create
  internal::CreatedFile created_;  // from CreateBelow
  bool failed_ = false;
};

// Creates the folders of `relative` below `root` as CreateBelow does: kRefused when a link or a
// file lies on the way.
Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                             std::string* reason);

bool PathIsFile(const std::string& path);
bool PathIsFolder(const std::string& path);
// Creates `path` and its missing parents; true when it exists as a folder afterwards.
bool CreateFolders(const std::string& path);
bool RemoveFile(const std::string& path);
// Renames `from` over `to`, replacing it.
bool RenameReplacing(const std::string& from, const std::string& to);
// Last modification time in seconds since 1970 UTC.
std::optional<int64_t> FileModifiedTime(const std::string& path);
bool SetFileModifiedTime(const std::string& path, int64_t unix_time);
// The read-only bit of MS-DOS attributes, as far as the system has it.
bool SetReadOnly(const std::string& path, bool read_only);
// POSIX permission bits; on Windows only the write bits count (as read-only).
bool SetUnixMode(const std::string& path, uint16_t mode);
// Adds execute permission for everybody who may read; ignored where the system has none.
bool MakeExecutable(const std::string& path);

}  // namespace tarvo::lzh::fileaccess
