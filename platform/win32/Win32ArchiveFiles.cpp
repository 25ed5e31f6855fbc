// Archives written in place on Windows: handles opened without write or delete sharing for as
// long as a writer has them; UTF-8 paths become UTF-16 at each call.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32RandomAccessFile.h"

namespace tarvo::platform {
namespace {

using win32::Narrow;
using win32::Widen;

bool SeekHandle(HANDLE h, uint64_t offset) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}

// FILETIME ticks (100 ns since 1601) as nanoseconds since 1970, as StampOf gives them.
int64_t TicksToUnixNs(uint64_t ticks) {
  return (static_cast<int64_t>(ticks) - 116444736000000000) * 100;
}

uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

class Win32ReadWriteFile : public ReadWriteFile {
 public:
  explicit Win32ReadWriteFile(HANDLE h) : h_(h) {}
  ~Win32ReadWriteFile() override { Close(); }

  bool Write(const void* data, size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
      DWORD put = 0;
      if (!WriteFile(h_, p, want, &put, nullptr) || put == 0) return false;
      p += put;
      n -= put;
    }
    return true;
  }
  bool Seek(uint64_t offset) override { return SeekHandle(h_, offset); }
  bool Truncate(uint64_t size) override { return SeekHandle(h_, size) && SetEndOfFile(h_) != 0; }
  bool Sync() override { return FlushFileBuffers(h_) != 0; }
  bool SyncData() override { return Sync(); }  // the system offers no narrower flush
  bool ReadAt(uint64_t offset, void* data, size_t n) override {
    // A positioned read through OVERLAPPED moves the file pointer; it is put back afterwards.
    LARGE_INTEGER here{}, zero{};
    if (!SetFilePointerEx(h_, zero, &here, FILE_CURRENT)) return false;
    auto* p = static_cast<char*>(data);
    bool ok = true;
    while (ok && n > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
      DWORD got = 0;
      ok = ReadFile(h_, p, want, &got, &at) && got > 0;
      p += got;
      n -= got;
      offset += got;
    }
    return SeekHandle(h_, static_cast<uint64_t>(here.QuadPart)) && ok;
  }
  std::optional<FileStamp> Stamp() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h_, &info)) return std::nullopt;
    FileStamp stamp;
    stamp.kind = FileKind::kRegular;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified_ns = TicksToUnixNs(Ticks(info.ftLastWriteTime));
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(h_, FileBasicInfo, &basic, sizeof basic)) {
      stamp.changed_ns = TicksToUnixNs(static_cast<uint64_t>(basic.ChangeTime.QuadPart));
    }
    return stamp;
  }
  std::unique_ptr<RandomAccessFile> Reader() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h_, &size)) return nullptr;
    // A handle of its own on the same file: its reads move no file pointer of the writer's. It
    // shares write access, which this handle has.
    HANDLE h =
        ReOpenFile(h_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32RandomAccessFile>(h, static_cast<uint64_t>(size.QuadPart));
  }
  bool Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// Open without sharing and deleted when the handle closes, which the system does for a process
// that ends in any way.
class Win32NameLock : public NameLock {
 public:
  explicit Win32NameLock(HANDLE h) : h_(h) {}
  ~Win32NameLock() override { CloseHandle(h_); }

 private:
  HANDLE h_;
};

bool IsReparsePoint(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return !GetFileInformationByHandle(h, &info) ||
         (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

}  // namespace

std::unique_ptr<NameLock> NameLock::Acquire(const std::string& lock_path, int timeout_ms,
                                            std::string* reason) {
  const std::wstring path = Widen(lock_path);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  for (;;) {
    HANDLE h = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      if (!IsReparsePoint(h)) return std::make_unique<Win32NameLock>(h);
      // A link planted at the lock's name is opened as itself, never followed; closing the
      // handle removes that link alone, not what it leads to.
      CloseHandle(h);
      *reason = "the lock file " + lock_path + " is a link";
      return nullptr;
    }
    const DWORD error = GetLastError();
    // Held by another writer (sharing violation), or being deleted by one that just let go.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
      *reason = "cannot make the lock file " + lock_path;
      return nullptr;
    }
    if (GetTickCount64() >= deadline) {
      *reason = "the archive is in use by another program";
      return nullptr;
    }
    Sleep(10);
  }
}

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool FlushFolderOf(const std::string&) {
  return true;  // MoveFileEx with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk
}

std::unique_ptr<ReadWriteFile> ReadWriteFile::CreateNew(const std::string& path) {
  // Readers may open it (the check after writing does), and it may be renamed while open (the
  // writer renames it into place before letting go); RemoveIfUnused asks for the file alone and
  // is refused as long as this handle is open.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32ReadWriteFile>(h);
}

std::unique_ptr<ReadWriteFile> ReadWriteFile::OpenExisting(const std::string& path) {
  // A reparse point is opened as itself and refused, never followed; so is a device or a folder.
  HANDLE h =
      CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(h) != FILE_TYPE_DISK || IsReparsePoint(h)) {
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<Win32ReadWriteFile>(h);
}

bool CopyRange(RandomAccessFile& from, uint64_t offset, uint64_t length, ReadWriteFile& to) {
  std::string buf(static_cast<size_t>(std::min<uint64_t>(length, 1u << 20)), '\0');
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, buf.size()));
    const int64_t got = from.ReadAt(offset, buf.data(), want);
    if (got <= 0) return false;
    if (!to.Write(buf.data(), static_cast<size_t>(got))) return false;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<uint64_t>(got);
  }
  return true;
}

bool RemoveIfUnused(const std::string& path) {
  // Opened alone (no sharing), which fails while any other handle is open on it, and deleted when
  // this handle closes. A reparse point is opened as itself, never followed.
  HANDLE h = CreateFileW(Widen(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok =
      GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (ok) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    ok = SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  }
  CloseHandle(h);
  return ok;
}

uint32_t UnixToDosTime(int64_t unix_time) {
  const uint64_t ticks = static_cast<uint64_t>(unix_time + 11644473600LL) * 10000000ULL;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
    return (1u << 21) | (1u << 16);  // 1980-01-01, the earliest
  }
  return (static_cast<uint32_t>(date) << 16) | time;
}

std::optional<FileFacts> StatFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  FileFacts facts;
  facts.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  facts.unix_mtime =
      static_cast<int64_t>(Ticks(data.ftLastWriteTime) / 10000000ULL) - 11644473600LL;
  facts.dos_mtime = UnixToDosTime(facts.unix_mtime);
  facts.attributes = data.dwFileAttributes;
  facts.is_regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return facts;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = Widen(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
      pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

}  // namespace tarvo::platform
