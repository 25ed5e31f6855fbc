// Random-access reading and creating files below a folder on Windows. The walk below a folder
// checks each part for a reparse point (symbolic link, junction, mount point) before it goes on,
// and the file itself is created new without following one; a new file is written through a
// small buffer to a temporary file beside its name, its time and read-only bit are set on the
// handle, and it takes its name only when complete.
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/FilesBelow.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32RandomAccessFile.h"

namespace tarvo::platform {
namespace {

void AppendPart(std::wstring& path, const std::wstring& part) {
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += part;
}

// Walks the first `count` of `parts` below `root`, creating missing folders; a reparse point
// or a file on the way refuses the member.
Placement WalkBelow(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count,
                    std::wstring* folder, std::string* reason) {
  std::wstring path = root;
  for (size_t i = 0; i < count; ++i) {
    AppendPart(path, parts[i]);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *reason = "cannot create the folder";
        return Placement::kFailed;
      }
      attributes = GetFileAttributesW(path.c_str());
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      *reason = "cannot open the folder";
      return Placement::kFailed;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      *reason = "a link or a file lies on its way";
      return Placement::kRefused;
    }
  }
  *folder = path;
  return Placement::kDone;
}

// The root and the parts of `relative` in UTF-16; false when either is not UTF-8.
bool WidePaths(const std::string& root, const std::string& relative, std::wstring* wide_root,
               std::vector<std::wstring>* parts, std::string* reason) {
  const std::optional<std::wstring> r = win32::WidenExactly(root);
  if (!r) {
    *reason = "the name is not UTF-8";
    return false;
  }
  *wide_root = *r;
  parts->clear();
  for (const std::string& part : RelativeParts(relative)) {
    const std::optional<std::wstring> wide = win32::WidenExactly(part);
    if (!wide) {
      *reason = "the name is not UTF-8";
      return false;
    }
    parts->push_back(*wide);
  }
  return true;
}

// A name for the temporary file a new file is written to, beside its target (see Files.h).
std::wstring TemporaryName() {
  static std::mt19937_64 random{std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount()};
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring name = L".tarvo-";
  uint64_t bits = random();
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 15];
  return name + L".tmp";
}

// Written to a temporary file beside its name and put in place by Close, so a failed write or a
// member whose check fails leaves the file that held the name as it was.
class Win32NewFile : public BufferedNewFile {
 public:
  Win32NewFile(HANDLE file, std::wstring temp, std::wstring path)
      : file_(file), temp_(std::move(temp)), path_(std::move(path)) {}
  ~Win32NewFile() override {
    if (file_ != INVALID_HANDLE_VALUE) {
      CloseHandle(file_);
      RemoveFile(temp_);
    }
  }

  bool SetModifiedTime(int64_t unix_time) override {
    if (file_ == INVALID_HANDLE_VALUE || !Flush()) return false;
    const uint64_t ticks = static_cast<uint64_t>(unix_time + 11644473600LL) * 10000000ULL;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    return SetFileTime(file_, nullptr, nullptr, &time) != 0;
  }

  bool SetMode(uint16_t mode) override {
    FILE_BASIC_INFO info{};
    if (file_ == INVALID_HANDLE_VALUE || !Flush() ||
        !GetFileInformationByHandleEx(file_, FileBasicInfo, &info, sizeof info)) {
      return false;
    }
    const DWORD read_only = (mode & 0222) ? 0 : FILE_ATTRIBUTE_READONLY;
    info.FileAttributes = (info.FileAttributes & ~FILE_ATTRIBUTE_READONLY) | read_only;
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = info.LastWriteTime.QuadPart =
        info.ChangeTime.QuadPart = 0;  // 0: leave the times as they are
    return SetFileInformationByHandle(file_, FileBasicInfo, &info, sizeof info) != 0;
  }

  bool Close(bool sync) override {
    if (file_ == INVALID_HANDLE_VALUE) return false;
    bool ok = Flush();
    if (ok && sync) ok = FlushFileBuffers(file_) != 0;
    if (!CloseHandle(file_)) ok = false;
    file_ = INVALID_HANDLE_VALUE;
    // Only a regular file (or nothing) is replaced: a reparse point or folder that took the name
    // in the meantime stays. A read-only file is replaced as well (it held an older version).
    const DWORD old = GetFileAttributesW(path_.c_str());
    if (old != INVALID_FILE_ATTRIBUTES &&
        (old & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
      ok = false;
    }
    if (ok && old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(path_.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
    }
    // Write-through: the rename is on the disk when it returns.
    if (ok && !MoveFileExW(temp_.c_str(), path_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      if (old != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path_.c_str(), old);
      ok = false;
    }
    if (!ok) {
      RemoveFile(temp_);
      return false;
    }
    placed_ = true;
    return true;
  }

  void Discard() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    RemoveFile(placed_ ? path_ : temp_);
  }

 private:
  static void RemoveFile(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }

  bool IsOpen() const override { return file_ != INVALID_HANDLE_VALUE; }

  bool WriteOut(const char* data, size_t n) override {
    while (n > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file_, data, chunk, &written, nullptr) || written == 0) {
        return false;
      }
      data += written;
      n -= written;
    }
    return true;
  }

  HANDLE file_;
  std::wstring temp_;
  std::wstring path_;
  bool placed_ = false;
};

}  // namespace

std::unique_ptr<RandomAccessFile> RandomAccessFile::Open(const std::string& path) {
  const HANDLE file = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    SetLastError(ERROR_INVALID_FUNCTION);  // a device or a pipe: no file to read from
    return nullptr;
  }
  return std::make_unique<Win32RandomAccessFile>(file, static_cast<uint64_t>(size.QuadPart));
}

Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                             std::string* reason) {
  std::wstring wide_root, folder;
  std::vector<std::wstring> parts;
  if (!WidePaths(root, relative, &wide_root, &parts, reason)) return Placement::kFailed;
  return WalkBelow(wide_root, parts, parts.size(), &folder, reason);
}

FileKind KindBelow(const std::string& root, const std::string& relative) {
  std::wstring path;
  std::vector<std::wstring> parts;
  std::string reason;
  if (!WidePaths(root, relative, &path, &parts, &reason) || parts.empty()) {
    return FileKind::kMissing;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    AppendPart(path, parts[i]);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::kOther;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (i + 1 == parts.size()) return folder ? FileKind::kFolder : FileKind::kRegular;
    if (!folder) return FileKind::kOther;
  }
  return FileKind::kMissing;
}

std::unique_ptr<NewFile> NewFile::CreateBelow(const std::string& root, const std::string& relative,
                                              Placement* placement, std::string* reason) {
  std::wstring wide_root, path;
  std::vector<std::wstring> parts;
  *placement = Placement::kFailed;
  if (!WidePaths(root, relative, &wide_root, &parts, reason)) return nullptr;
  if (parts.empty()) {
    *reason = "no file name";
    return nullptr;
  }
  *placement = WalkBelow(wide_root, parts, parts.size() - 1, &path, reason);
  if (*placement != Placement::kDone) return nullptr;
  const std::wstring folder = path;
  AppendPart(path, parts.back());
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    *reason = "a link or a folder has its name";
    *placement = Placement::kRefused;
    return nullptr;
  }
  // Written beside the name and renamed over it once complete (Close): an older file there is
  // replaced whole and stays as it was when the new one fails. CREATE_NEW with
  // FILE_FLAG_OPEN_REPARSE_POINT: whatever holds the temporary's name is neither overwritten nor
  // followed.
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    temp = folder;
    AppendPart(temp, TemporaryName());
    file = CreateFileW(temp.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                       0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    *reason = "cannot create the file";
    *placement = Placement::kFailed;
    return nullptr;
  }
  *placement = Placement::kDone;
  return std::make_unique<Win32NewFile>(file, temp, path);
}

}  // namespace tarvo::platform
