#include "archiver/FileAccess.h"

#include <chrono>
#include <filesystem>

#include "archiver/FileSystem.h"
#include "archiver/NameSafety.h"

namespace tarvo::lzh::fileaccess {
namespace fs = std::filesystem;
namespace {

// Windows converts a path to UTF-16 and throws on bytes that are not UTF-8 (a Shift-JIS name
// from an old archive); such a path becomes the empty one, which every operation refuses.
fs::path Utf8Path(const std::string& s) {
  if (!IsValidUtf8(s)) return fs::path();
  try {
    return fs::path(std::u8string(s.begin(), s.end()));
  } catch (...) {
    return fs::path();
  }
}

}  // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(Utf8Path(path), ec);
  if (ec) return nullptr;
  std::FILE* file = internal::OpenFile(path, false);
  if (!file) return nullptr;
  return std::unique_ptr<FileSource>(new FileSource(file, size));
}

FileSource::~FileSource() {
  std::fclose(file_);
}

size_t FileSource::ReadAt(uint64_t offset, void* out, size_t n) {
  if (offset >= size_ || n == 0) return 0;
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

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path) {
  std::FILE* file = internal::OpenFile(path, true);
  if (!file) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(file));
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

bool OutputFile::Write(const void* data, size_t n) {
  if (!file_ || failed_) return false;
  if (n > 0 && std::fwrite(data, 1, n, file_) != n) failed_ = true;
  return !failed_;
}

bool OutputFile::Close(bool sync) {
  if (!file_) return false;
  bool ok = !failed_ && std::fflush(file_) == 0;
  if (ok && sync) ok = internal::SyncFile(file_);
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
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
    fs::permissions(Utf8Path(path), kWrite, fs::perm_options::remove, ec);
  } else {
    fs::permissions(Utf8Path(path), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  return !ec;
}

bool SetUnixMode(const std::string& path, uint16_t mode) {
  std::error_code ec;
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
  if ((p & fs::perms::owner_read) != fs::perms::none) add |= fs::perms::owner_exec;
  if ((p & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((p & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  fs::permissions(Utf8Path(path), add, fs::perm_options::add, ec);
  return !ec;
}

}  // namespace tarvo::lzh::fileaccess
