// Files by UTF-8 path for the archive reader, extraction and the self-extracting conversion, the
// same on every system: a random-access source to read archives from, an output file written in
// order, and the few folder, permission and time-stamp operations extraction needs. Nothing here
// throws. The system-specific part lies in FileSystem_{posix,win32}.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "archiver/ByteSource.h"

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
  std::FILE* file_;
  uint64_t size_;
  uint64_t position_ = 0;
  bool failed_ = false;
};

// A file written from the start; Close reports whether every write reached the file. A file that
// is destroyed without Close is closed, its errors ignored.
class OutputFile {
 public:
  // Creates or truncates `path`. nullptr when it cannot be opened for writing.
  static std::unique_ptr<OutputFile> Create(const std::string& path);
  ~OutputFile();
  bool Write(const void* data, size_t n);
  // Flushes to the disk as well when `sync` is set (before a file is renamed into place).
  bool Close(bool sync = false);

 private:
  explicit OutputFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  bool failed_ = false;
};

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
