// Archives written in place on POSIX: plain descriptors, held by an exclusive flock for as long
// as a writer has them open; paths are bytes, passed on as they are.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/posix/PosixRandomAccessFile.h"
#include "platform/posix/PosixStamp.h"

namespace tarvo::platform {
namespace {

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class PosixReadWriteFile : public ReadWriteFile {
 public:
  explicit PosixReadWriteFile(int fd) : fd_(fd) {}
  ~PosixReadWriteFile() override { Close(); }
  int fd() const { return fd_; }

  bool Write(const void* data, size_t n) override {
    return WriteAll(fd_, static_cast<const uint8_t*>(data), n);
  }
  bool Seek(uint64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }
  bool Truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }
  bool Sync() override { return ::fsync(fd_) == 0; }
  bool SyncData() override { return ::fdatasync(fd_) == 0; }
  bool ReadAt(uint64_t offset, void* data, size_t n) override {
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }
  std::optional<FileStamp> Stamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return StampFromStat(st);
  }
  std::unique_ptr<RandomAccessFile> Reader() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return nullptr;
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // A duplicate shares the file offset, but the reader uses pread alone and never moves it.
    return std::make_unique<PosixRandomAccessFile>(fd, static_cast<uint64_t>(st.st_size));
  }
  bool Close() override {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

class PosixNameLock : public NameLock {
 public:
  PosixNameLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixNameLock() override {
    // Removed while still locked: a waiter that opened this file before the removal finds, once
    // it has the lock, that the name leads elsewhere now, and tries again.
    ::unlink(path_.c_str());
    ::close(fd_);
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<NameLock> NameLock::Acquire(const std::string& lock_path, int timeout_ms,
                                            std::string* reason) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int fd =
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
      *reason = "cannot make the lock file " + lock_path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat by_fd, by_name;
      if (::fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) &&
          ::lstat(lock_path.c_str(), &by_name) == 0 && SameFile(by_fd, by_name)) {
        return std::make_unique<PosixNameLock>(fd, lock_path);
      }
      ::close(fd);  // the holder before removed it meanwhile: lock the file that is there now
      continue;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) {
      *reason = "cannot lock " + lock_path + ": " + std::strerror(error);
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *reason = "the archive is in use by another program";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FlushFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::unique_ptr<ReadWriteFile> ReadWriteFile::CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  auto file = std::make_unique<PosixReadWriteFile>(fd);
  // The lock marks the file as in use for RemoveIfUnused in any process. A sweep may have locked
  // and removed the brand-new file in the instant before the lock was taken; then the name no
  // longer leads to this file, and the caller tries another name.
  struct stat by_fd, by_name;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &by_fd) != 0 ||
      ::lstat(path.c_str(), &by_name) != 0 || !SameFile(by_fd, by_name)) {
    return nullptr;
  }
  return file;
}

std::unique_ptr<ReadWriteFile> ReadWriteFile::OpenExisting(const std::string& path) {
  // Not blocking: a FIFO at the name must not hold the writer in open().
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return nullptr;
  auto file = std::make_unique<PosixReadWriteFile>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return nullptr;
  return file;
}

bool CopyRange(RandomAccessFile& from, uint64_t offset, uint64_t length, ReadWriteFile& to) {
  const int in = static_cast<PosixRandomAccessFile&>(from).fd();
  const int out = static_cast<PosixReadWriteFile&>(to).fd();
  off_t at = static_cast<off_t>(offset);
  while (length > 0) {
    const size_t want = length < (1u << 30) ? static_cast<size_t>(length) : (1u << 30);
    const ssize_t n = ::copy_file_range(in, &at, out, nullptr, want, 0);
    if (n > 0) {
      length -= static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) return false;  // the source ended early
    if (errno == EINTR) continue;
    // Not offered between these two files (another file system, an old kernel): copy by hand.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EPERM || errno == ETXTBSY) {
      break;
    }
    return false;
  }
  std::vector<uint8_t> buf(length > 0 ? 1u << 20 : 0);
  while (length > 0) {
    const size_t want = length < buf.size() ? static_cast<size_t>(length) : buf.size();
    const ssize_t got = ::pread(in, buf.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(got))) return false;
    at += got;
    length -= static_cast<uint64_t>(got);
  }
  return true;
}

bool RemoveIfUnused(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat by_fd, by_name;
  // Unlocked means no writer holds it. The name must still lead to the file locked here: a
  // writer that just renamed its finished file into place has let go of the lock, and the name
  // may be free again or taken by another writer's new file.
  const bool unused = ::fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &by_name) == 0 &&
                      SameFile(by_fd, by_name);
  const bool removed = unused && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

uint32_t UnixToDosTime(int64_t unix_time) {
  const time_t t = static_cast<time_t>(unix_time);
  struct tm tm;
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  int year = tm.tm_year + 1900;
  if (year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01, the earliest
  if (year > 2107) year = 2107;
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

std::optional<FileFacts> StatFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileFacts facts;
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.unix_mtime = static_cast<int64_t>(st.st_mtime);
  facts.dos_mtime = UnixToDosTime(facts.unix_mtime);
  facts.is_regular = S_ISREG(st.st_mode);
  facts.unix_mode = static_cast<uint16_t>(st.st_mode & 0xFFFF);
  // Only read-only has a counterpart here: no write permission for anybody.
  facts.attributes = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? 0u : kAttrReadOnly;
  return facts;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace tarvo::platform
