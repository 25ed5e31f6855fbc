/*
 * File layer for reading archives and writing extracted files. FileSource serves positioned reads
 * from a 64 KiB window over an unbuffered stdio stream. OutputFile writes either a plainly opened
 * path or a file made below a root by internal::CreateFileBelow; in the second case it owns the
 * CreatedFile record, which Discard removes and the destructor releases. The free functions wrap
 * std::filesystem with error codes, so nothing throws. The destructor closes the file without
 * reporting, so only Close tells whether the data was written completely.
 */
#include "archiver/FileAccess.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "archiver/FileSystem.h"
#include "archiver/NameSafety.h"

namespace tarvo::lzh::fileaccess {
namespace fs = std::filesystem;
namespace {

// Reads are served from a window of the file this large, so walking the headers of an archive
// of many small members costs a system call per window, not one per header.
constexpr size_t kWindow = 64 * 1024;

fs::path Utf8Path(const std::string& s) {
  return internal::NativePath(s);
}

}  // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string& path) {
  std::error_code ec;
  // The size is taken once, at opening; ReadAt returns 0 for any offset at or past it.
  const auto size = fs::file_size(Utf8Path(path), ec);
  if (ec) return nullptr;
  std::FILE* file = internal::OpenFile(path, false);
  if (!file) return nullptr;
  // The window below does the buffering; the stream's own would only copy twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<FileSource>(new FileSource(file, size));
}

FileSource::~FileSource() {
  std::fclose(file_);
}

// Seeks only when the offset differs from the stream position, so sequential reads need no seek. A
// short read at the end of the file is not a failure; a failed seek or a stream error sets
// failed_.
size_t FileSource::ReadFromFile(uint64_t offset, void* out, size_t n) {
  if (offset != position_) {
    if (!internal::SeekFile(file_, offset)) {
      failed_ = true;
      return 0;
    }
    position_ = offset;
  }
  const size_t got = std::fread(out, 1, n, file_);
  position_ += got;
  if (got < n && std::ferror(file_)) failed_ = true;
  return got;
}

// For example, with the window at 0 holding 65536 bytes, a read of 100 bytes at 65530 copies 6
// from the window, refills the window at 65536 and copies the other 94. Returns fewer than n at
// the end of the file or on an error.
size_t FileSource::ReadAt(uint64_t offset, void* out, size_t n) {
  if (offset >= size_ || n == 0) return 0;
  auto* to = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    if (at >= window_offset_ && at < window_offset_ + window_.size()) {
      const size_t from = static_cast<size_t>(at - window_offset_);
      const size_t take = std::min(n - done, window_.size() - from);
      std::memcpy(to + done, window_.data() + from, take);
      done += take;
      continue;
    }
    if (n - done >= kWindow) {  // large reads go straight into the caller's buffer
      const size_t got = ReadFromFile(at, to + done, n - done);
      return done + got;
    }
    window_.resize(kWindow);
    const size_t got = ReadFromFile(at, window_.data(), kWindow);
    // Shrunk to what was read, so the window never claims bytes past the end of the file; when got
    // is 0, the loop stops.
    window_.resize(got);
    window_offset_ = at;
    if (got == 0) break;
  }
  return done;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path) {
  std::FILE* file = internal::OpenFile(path, true);
  if (!file) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(file, path));
}

std::unique_ptr<OutputFile> OutputFile::CreateBelow(const std::string& root,
                                                    const std::string& relative,
                                                    Placement* placement, std::string* reason) {
  internal::CreatedFile created;
  *placement = internal::CreateFileBelow(root, relative, &created, reason);
  if (*placement != Placement::kDone) return nullptr;
  // The path stays empty, so Discard removes the file through the created record and not by name.
  std::unique_ptr<OutputFile> out(new OutputFile(created.file, std::string()));
  out->created_ = created;
  return out;
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  internal::ReleaseCreated(&created_);
}

bool OutputFile::Write(const void* data, size_t n) {
  if (!file_ || failed_) return false;
  // failed_ is sticky: after one short write, every later Write, SetModifiedTime, SetMode and
  // Close reports false.
  if (n > 0 && std::fwrite(data, 1, n, file_) != n) failed_ = true;
  return !failed_;
}

bool OutputFile::SetModifiedTime(int64_t unix_time) {
  return file_ && !failed_ && internal::SetOpenFileTime(file_, unix_time);
}

bool OutputFile::SetMode(uint16_t mode) {
  return file_ && !failed_ && internal::SetOpenFileMode(file_, mode);
}

bool OutputFile::Close(bool sync) {
  if (!file_) return false;
  bool ok = !failed_ && std::fflush(file_) == 0;
  if (ok && sync) ok = internal::SyncFile(file_);
  // fclose runs even after an earlier failure. file_ is then cleared, so the destructor does not
  // close it again and later calls report false.
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

void OutputFile::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // A file made below a root is removed through its record; a file opened by path is removed by
  // name.
  if (created_.file != nullptr) {
    internal::RemoveCreated(created_);
  } else if (!path_.empty()) {
    RemoveFile(path_);
  }
  internal::ReleaseCreated(&created_);
}

Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                             std::string* reason) {
  return internal::CreateFoldersBelow(root, relative, reason);
}

bool PathIsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(Utf8Path(path), ec);
}

bool PathIsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(Utf8Path(path), ec);
}

bool CreateFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(Utf8Path(path), ec);
  // Success is judged by whether a folder exists afterwards, so a folder that already existed
  // counts as success.
  return PathIsFolder(path);
}

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(Utf8Path(path), ec);
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(Utf8Path(from), Utf8Path(to), ec);
  return !ec;
}

std::optional<int64_t> FileModifiedTime(const std::string& path) {
  std::error_code ec;
  const auto t = fs::last_write_time(Utf8Path(path), ec);
  if (ec) return std::nullopt;
  const auto sys = std::chrono::file_clock::to_sys(t);
  // duration_cast to seconds truncates toward zero, so a time before 1970 with a fraction moves up
  // to the next second.
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

bool SetFileModifiedTime(const std::string& path, int64_t unix_time) {
  const std::chrono::sys_seconds sys{std::chrono::seconds{unix_time}};
  std::error_code ec;
  fs::last_write_time(Utf8Path(path), std::chrono::file_clock::from_sys(sys), ec);
  return !ec;
}

bool SetReadOnly(const std::string& path, bool read_only) {
  std::error_code ec;
  constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (read_only) {
    // Making read-only removes write for owner, group and others, but clearing it adds back write
    // for the owner only.
    fs::permissions(Utf8Path(path), kWrite, fs::perm_options::remove, ec);
  } else {
    fs::permissions(Utf8Path(path), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  return !ec;
}

bool SetUnixMode(const std::string& path, uint16_t mode) {
  std::error_code ec;
  // Only the nine permission bits are kept; setuid, setgid, sticky and file-type bits of the mode
  // are dropped, and all permissions are replaced.
  fs::permissions(Utf8Path(path), static_cast<fs::perms>(mode & 0777), fs::perm_options::replace,
                  ec);
  return !ec;
}

bool MakeExecutable(const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(Utf8Path(path), ec);
  if (ec) return false;
  const auto p = status.permissions();
  auto add = fs::perms::none;
  // Execute is added for each class that can read, so 0644 becomes 0755 and 0600 becomes 0700.
  if ((p & fs::perms::owner_read) != fs::perms::none) add |= fs::perms::owner_exec;
  if ((p & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((p & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  fs::permissions(Utf8Path(path), add, fs::perm_options::add, ec);
  return !ec;
}

}  // namespace tarvo::lzh::fileaccess
