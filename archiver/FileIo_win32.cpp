// Win32 side of FileIo.h: UTF-8 paths become UTF-16 at each call (the W functions), so names in
// any script work whatever the system's code page.
#include <windows.h>

#include <string>
#include <vector>

#include "archiver/FileIo.h"

namespace tarvo::lzh {
namespace {

// Sizes the output with a first call and fills it with a second; the empty case returns early
// because a zero-length input makes the call fail.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Positions the handle at an absolute byte offset from the start; returns false when the system
// refuses.
bool SeekHandle(HANDLE h, uint64_t offset) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}

// Owns its handle and closes it in the destructor; handle() lets CopyRange read through the raw
// handle.
class Win32InputFile : public InputFile {
 public:
  explicit Win32InputFile(HANDLE h) : h_(h) {}
  ~Win32InputFile() override { CloseHandle(h_); }
  HANDLE handle() const { return h_; }

  int64_t Read(void* data, size_t n) override {
    DWORD got = 0;
    // A request is clamped to 2^30 bytes so it fits a DWORD; a larger n returns at most that much,
    // 0 means end of file and -1 means failure.
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    if (!ReadFile(h_, data, want, &got, nullptr)) return -1;
    return got;
  }
  bool Seek(uint64_t offset) override { return SeekHandle(h_, offset); }
  std::optional<uint64_t> Size() override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) return std::nullopt;
    return static_cast<uint64_t>(li.QuadPart);
  }

 private:
  HANDLE h_;
};

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE h) : h_(h) {}
  ~Win32OutputFile() override { Close(); }

  // Writes in chunks of at most 2^30 bytes until all of n is written, so 3 GiB takes three calls.
  // A write that puts 0 bytes counts as failure, so the loop cannot spin forever.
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
  // The file pointer is left at `size` afterwards.
  bool Truncate(uint64_t size) override { return SeekHandle(h_, size) && SetEndOfFile(h_) != 0; }
  bool Sync() override { return FlushFileBuffers(h_) != 0; }
  bool SyncData() override { return Sync(); }  // the system offers no narrower flush
  bool ReadAt(uint64_t offset, void* data, size_t n) override {
    // A positioned read through OVERLAPPED moves the file pointer; it is put back afterwards.
    LARGE_INTEGER here{}, zero{};
    // The current position is recorded first so it can be restored below, even when a read fails.
    if (!SetFilePointerEx(h_, zero, &here, FILE_CURRENT)) return false;
    auto* p = static_cast<char*>(data);
    bool ok = true;
    while (ok && n > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
      DWORD got = 0;
      // A zero-byte read (end of file before n bytes) counts as failure; with n == 0 the loop is
      // skipped and only the position is saved and restored.
      ok = ReadFile(h_, p, want, &got, &at) && got > 0;
      p += got;
      n -= got;
      offset += got;
    }
    return SeekHandle(h_, static_cast<uint64_t>(here.QuadPart)) && ok;
  }
  // The volume serial and the 64-bit file index identify the file. modified_ns and changed_ns
  // receive the raw FILETIME counts as they are, in 100-ns ticks since 1601, with no conversion.
  // changed_ns is set only when GetFileInformationByHandleEx succeeds.
  std::optional<FileStamp> Stamp() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h_, &info)) return std::nullopt;
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified_ns =
        static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime);
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(h_, FileBasicInfo, &basic, sizeof basic)) {
      stamp.changed_ns = basic.ChangeTime.QuadPart;
    }
    return stamp;
  }
  bool Close() override {
    // INVALID_HANDLE_VALUE marks a closed file, so a second Close, including the one from the
    // destructor, returns true.
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// Turns 100-ns ticks since 1601 into whole seconds and subtracts 11644473600, the seconds from
// 1601 to 1970: 116444736000000000 ticks give 0. Fractions are truncated.
int64_t FileTimeToUnix(const FILETIME& ft) {
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path) {
  // Other programs may keep the file open for writing; backups read it all the same.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // nullptr on any failure, with the reason left in GetLastError.
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32InputFile>(h);
}

std::unique_ptr<OutputFile> OutputFile::CreateNew(const std::string& path) {
  // Readers may open it (the check after writing does), and it may be renamed while open (the
  // writer renames it into place before letting go); RemoveIfUnused asks for the file alone and
  // is refused as long as this handle is open.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_NEW fails when anything already exists at the path. Without FILE_SHARE_WRITE, no other
  // writer can open the file meanwhile.
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32OutputFile>(h);
}

std::unique_ptr<OutputFile> OutputFile::OpenExisting(const std::string& path) {
  // Opens without truncating. Sharing only reads keeps other writers, deleters and renamers off
  // the file while it is open.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32OutputFile>(h);
}

bool CopyRange(InputFile& from, uint64_t offset, uint64_t length, OutputFile& to) {
  // InputFile::Open creates only Win32InputFile here, so the cast holds for files opened through
  // it.
  auto& in = static_cast<Win32InputFile&>(from);
  if (!in.Seek(offset)) return false;
  // The buffer is min(length, 1 MiB), so 2.5 MiB is copied as 1 MiB, 1 MiB and 0.5 MiB. With
  // length 0 only the seek happens.
  std::string buf(length < (1u << 20) ? static_cast<size_t>(length) : (1u << 20), '\0');
  while (length > 0) {
    const DWORD want =
        length < buf.size() ? static_cast<DWORD>(length) : static_cast<DWORD>(buf.size());
    DWORD got = 0;
    // A zero-byte read means the source ended before `length` bytes, so the copy reports failure.
    if (!ReadFile(in.handle(), buf.data(), want, &got, nullptr) || got == 0) return false;
    if (!to.Write(buf.data(), got)) return false;
    length -= got;
  }
  return true;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = Wide(folder);
  // No separator is added after '\\', '/' or ':', so "C:" searches "C:*" and an empty folder
  // searches "*" in the current folder.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
      pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  // A failed search returns an empty list, the same as an empty folder.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    // Files and folders alike are returned, in the order the system gives; only "." and ".." are
    // skipped.
    if (name == L"." || name == L"..") continue;
    const int n = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), utf8.data(), n,
                        nullptr, nullptr);
    names.push_back(std::move(utf8));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

bool RemoveIfUnused(const std::string& path) {
  // Opened alone (no sharing), which fails while any other handle is open on it, and deleted when
  // this handle closes. A reparse point is opened as itself, never followed.
  HANDLE h = CreateFileW(Wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // Folders and reparse points are left in place and reported as false.
  bool ok =
      GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (ok) {
    // Delete-on-close: the file disappears when CloseHandle below closes the only handle.
    FILE_DISPOSITION_INFO disposition{TRUE};
    ok = SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  }
  CloseHandle(h);
  return ok;
}

uint32_t UnixToDosTime(int64_t unix_time) {
  // Converts to FILETIME ticks, then to local time, then packs the DOS date in the high 16 bits
  // and the time in the low 16 bits at 2-second resolution.
  const uint64_t ticks = static_cast<uint64_t>(unix_time + 11644473600LL) * 10000000ULL;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
    // Date bits: year 0 (1980) << 9, month 1 << 5 and day 1 make 0x21, which lands at bits 21 and
    // 16; time 0 is midnight.
    return (1u << 21) | (1u << 16);  // 1980-01-01, the earliest
  }
  return (static_cast<uint32_t>(date) << 16) | time;
}

std::optional<FileFacts> StatFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  FileFacts facts;
  facts.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  facts.unix_mtime = FileTimeToUnix(data.ftLastWriteTime);
  // Derived from the truncated Unix seconds, so sub-second parts are lost before the DOS 2-second
  // rounding.
  facts.dos_mtime = UnixToDosTime(facts.unix_mtime);
  facts.attributes = data.dwFileAttributes;
  // Anything that is not a folder counts as regular here.
  facts.is_regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return facts;
}

bool PathExists(const std::string& path) {
  // A path whose attributes cannot be read counts as absent, even if it exists.
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) != 0;
}

std::string FolderOf(const std::string& path) {
  // The cut keeps the separator: "a\b.txt" gives "a\", "C:x" gives "C:" and a bare name gives "".
  // FolderOf(p) + NameOf(p) always equals p.
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace tarvo::lzh
