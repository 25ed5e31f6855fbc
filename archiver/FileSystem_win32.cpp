/*
 * Windows version of the same placement and stream helpers. Names arrive as UTF-8 and are
 * converted to UTF-16 with a strict check, so a name that is not UTF-8 fails instead of being
 * altered. Folders are walked by building the full path one part at a time, checking each part's
 * attributes, creating missing folders, and refusing reparse points and files on the way.
 * CreateFileBelow then removes an old regular file of that name, creates the new one exclusively
 * without following a reparse point, and wraps the handle in a C stream. Its full path goes into
 * CreatedFile.name for RemoveCreated, while ReleaseCreated has nothing to release.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "archiver/FileSystem.h"
#include "archiver/NameSafety.h"

namespace tarvo::lzh::fileaccess::internal {
namespace {

// UTF-8 to UTF-16; false on bytes that are not UTF-8.
bool Wide(const std::string& utf8, std::wstring* out) {
  out->clear();
  // Returns early because MultiByteToWideChar fails on a zero length; an empty name converts to an
  // empty wide string.
  if (utf8.empty()) return true;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  out->assign(static_cast<size_t>(n), L'\0');
  // The input was already validated by the sizing call, so the flag is not needed again.
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out->data(), n);
  return true;
}

std::vector<std::wstring> Parts(const std::wstring& relative) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = relative.find(L'/', start);
    const size_t end = slash == std::wstring::npos ? relative.size() : slash;
    if (end > start) parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Walks the first `count` of `parts` below `root`, creating missing folders; a reparse point
// (symbolic link, junction, mount point) or a file on the way refuses the member.
Placement WalkBelow(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count,
                    std::wstring* folder, std::string* reason) {
  std::wstring path = root;
  for (size_t i = 0; i < count; ++i) {
    // A separator is added only between parts; with root "C:\out" and parts {"a", "b"} the paths
    // checked are "C:\out\a" and then "C:\out\a\b".
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += parts[i];
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // ERROR_ALREADY_EXISTS is tolerated because another process may create the folder in
      // between; its attributes are read again and checked like any other.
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
    // Both a reparse point to a folder and a plain file are refused, whatever they lead to.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      *reason = "a link or a file lies on its way";
      return Placement::kRefused;
    }
  }
  *folder = path;
  return Placement::kDone;
}

}  // namespace

std::filesystem::path NativePath(const std::string& path) {
  // The conversion throws on bytes that are not UTF-8 (a Shift-JIS name from an old archive).
  if (!IsValidUtf8(path)) return std::filesystem::path();
  try {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
  } catch (...) {
    return std::filesystem::path();
  }
}

std::FILE* OpenFile(const std::string& path, bool write) {
  std::wstring wide;
  if (!Wide(path, &wide)) return nullptr;
  return _wfopen(wide.c_str(), write ? L"wb" : L"rb");
}

bool SeekFile(std::FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool SyncFile(std::FILE* file) {
  return _commit(_fileno(file)) == 0;
}

Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                             std::string* reason) {
  std::wstring wide_root, wide_relative, folder;
  if (!Wide(root, &wide_root) || !Wide(relative, &wide_relative)) {
    *reason = "the name is not UTF-8";
    return Placement::kFailed;
  }
  const auto parts = Parts(wide_relative);
  return WalkBelow(wide_root, parts, parts.size(), &folder, reason);
}

Placement CreateFileBelow(const std::string& root, const std::string& relative, CreatedFile* out,
                          std::string* reason) {
  std::wstring wide_root, wide_relative, folder;
  if (!Wide(root, &wide_root) || !Wide(relative, &wide_relative)) {
    *reason = "the name is not UTF-8";
    return Placement::kFailed;
  }
  const auto parts = Parts(wide_relative);
  if (parts.empty()) {
    *reason = "no file name";
    return Placement::kFailed;
  }
  const Placement p = WalkBelow(wide_root, parts, parts.size() - 1, &folder, reason);
  if (p != Placement::kDone) return p;
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += parts.back();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
      *reason = "a link or a folder has its name";
      return Placement::kRefused;
    }
    // Replaced, not written into: the old file may be read-only.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  // CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT: whatever appeared in the meantime is neither
  // overwritten nor followed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | DELETE, 0, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *reason = GetLastError() == ERROR_FILE_EXISTS ? "something else took its name"
                                                  : "cannot create the file";
    return GetLastError() == ERROR_FILE_EXISTS ? Placement::kRefused : Placement::kFailed;
  }
  // On success the descriptor owns the handle, so closing the descriptor also closes the handle;
  // only when this call fails must the handle be closed directly.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) {
      _close(fd);
    } else {
      CloseHandle(h);
    }
    DeleteFileW(path.c_str());
    *reason = "cannot create the file";
    return Placement::kFailed;
  }
  out->file = file;
  // The name stored is the full path converted back to UTF-8, and the folder stays as it was.
  const int n = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()),
                                    nullptr, 0, nullptr, nullptr);
  out->name.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), out->name.data(), n,
                      nullptr, nullptr);
  return Placement::kDone;
}

void RemoveCreated(const CreatedFile& file) {
  std::wstring path;
  if (Wide(file.name, &path)) DeleteFileW(path.c_str());
}

void ReleaseCreated(CreatedFile*) {}

bool SetOpenFileTime(std::FILE* file, int64_t unix_time) {
  if (std::fflush(file) != 0) return false;
  // Converts to 100-ns ticks since 1601; Unix time 0 becomes 11644473600 s, which is
  // 116444736000000000 ticks.
  const uint64_t ticks = static_cast<uint64_t>(unix_time + 11644473600LL) * 10000000ULL;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  // Only the last-write time is set; creation and access times are passed as null and stay
  // unchanged.
  return h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &ft) != 0;
}

bool SetOpenFileMode(std::FILE* file, uint16_t mode) {
  if (std::fflush(file) != 0) return false;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  FILE_BASIC_INFO info{};
  if (h == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) {
    return false;
  }
  // Any write bit clears read-only and none sets it: 0644 leaves the file writable, while 0444
  // makes it read-only.
  const DWORD read_only = (mode & 0222) ? 0 : FILE_ATTRIBUTE_READONLY;
  info.FileAttributes = (info.FileAttributes & ~FILE_ATTRIBUTE_READONLY) | read_only;
  // A FileAttributes value of 0 would leave the attributes unchanged, so FILE_ATTRIBUTE_NORMAL is
  // used to make clearing read-only take effect.
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = info.LastWriteTime.QuadPart =
      info.ChangeTime.QuadPart = 0;  // 0: leave the times as they are
  return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != 0;
}

}  // namespace tarvo::lzh::fileaccess::internal
