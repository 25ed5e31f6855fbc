// What a path names on Windows: its kind and identity from a handle opened for no data access
// (which never blocks and never takes a sharing lock), and the sweep of temporaries that
// interrupted writes left behind.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

using win32::Narrow;
using win32::Widen;

// Opens a file or folder only to ask about it: no data access, every sharing allowed, links
// followed.
HANDLE OpenForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A device path (\\.\...) is never opened here: opening a pipe's name would connect to it.
bool IsDevicePath(const std::wstring& path) {
  return path.rfind(L"\\\\.\\", 0) == 0;
}

// The names Windows keeps for devices in every folder (NUL, CON, COM1, ...), with or without
// an extension: they name no file and are never opened here.
bool IsDeviceName(const std::string& path) {
  std::string name = FileNamePart(path);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (name == device) return true;
  }
  return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

struct QueryResult {
  bool exists = false;
  bool disk = false;
  BY_HANDLE_FILE_INFORMATION info{};
};

QueryResult Query(const std::string& path) {
  QueryResult result;
  const std::wstring wide = Widen(path);
  if (wide.empty() || IsDevicePath(wide) || IsDeviceName(path)) {
    result.exists = !wide.empty();
    return result;
  }
  const HANDLE file = OpenForQuery(wide);
  if (file == INVALID_HANDLE_VALUE) return result;
  result.exists = true;
  result.disk =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &result.info);
  CloseHandle(file);
  return result;
}

uint64_t Ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

FileKind KindOf(const std::string& path) {
  const QueryResult q = Query(path);
  if (!q.exists) return FileKind::kMissing;
  if (!q.disk) return FileKind::kOther;
  return (q.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder
                                                              : FileKind::kRegular;
}

std::optional<FileId> IdentityOf(const std::string& path) {
  const QueryResult q = Query(path);
  if (!q.disk) return std::nullopt;
  return FileId{q.info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(q.info.nFileIndexHigh) << 32) | q.info.nFileIndexLow};
}

int RemoveStaleTemporaries(const std::string& folder, std::string_view prefix,
                           int min_age_seconds) {
  const std::wstring base = Widen(folder.empty() ? std::string(".\\") : JoinPath(folder, ""));
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((base + Widen(prefix) + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::wstring> names;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    // The pattern also matches short names; only the real name counts.
    const std::string name = Narrow(found.cFileName);
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);

  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const uint64_t now = Ticks(now_time);
  const uint64_t min_age = static_cast<uint64_t>(min_age_seconds) * 10000000u;
  int removed = 0;
  for (const std::wstring& name : names) {
    const std::wstring path = base + name;
    // No sharing: a writer that still holds the file makes this open fail.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES | DELETE, 0,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    BY_HANDLE_FILE_INFORMATION info;
    bool stale =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (stale) {
      // A copy keeps its source's write time, so the newer of the two times tells its age.
      const uint64_t newest = std::max(Ticks(info.ftCreationTime), Ticks(info.ftLastWriteTime));
      stale = now >= newest && now - newest >= min_age;
    }
    if (stale) {
      // A read-only leftover (a copy of a read-only file) cannot be deleted until it is not.
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
      FILE_DISPOSITION_INFO dispose{TRUE};
      if (SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose)) {
        ++removed;
      }
    }
    CloseHandle(file);
  }
  return removed;
}

}  // namespace tarvo::platform
