// Files on Windows through the W calls. Read-only files are refused for replacing and deleting
// here as well as by the system, so the behaviour does not depend on the emulator's care.
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

using win32::Widen;

DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str());
}

bool IsReadOnlyFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  bool Close() {
    const bool ok = !valid() || CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

// Another program reading the file at this moment makes the rename fail for a short while;
// readers keep it open only for one read, so a few tries outlast them.
bool RenameOver(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (attempt == 50 || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) {
      return false;
    }
    Sleep(20);
  }
}

}  // namespace

bool CreateFolders(const std::string& path) {
  if (path.empty() || FolderExists(path)) return true;
  // Either separator, as the system takes both; the parent without its trailing one.
  const size_t end = path.find_last_not_of("\\/");
  const size_t cut = end == std::string::npos ? end : path.find_last_of("\\/", end);
  if (cut != std::string::npos && cut > 0) {
    const std::string parent = path.substr(0, path.find_last_not_of("\\/", cut) + 1);
    // A drive ("C:") exists or it does not; it is never made.
    if (!parent.empty() && parent.back() != ':' && !CreateFolders(parent)) return false;
  }
  return CreateDirectoryW(Widen(path).c_str(), nullptr) || FolderExists(path);
}

bool MakeExecutable(const std::string& /*path*/) {
  return true;
}

bool FileExists(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<uint32_t> GetAttributes(const std::string& path) {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return static_cast<uint32_t>(a);
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(Widen(path).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL
                                                                 : static_cast<DWORD>(attributes));
}

bool CopyFile(const std::string& from, const std::string& to, bool replace) {
  if (replace && IsReadOnlyFile(Attributes(to))) return false;
  return CopyFileW(Widen(from).c_str(), Widen(to).c_str(), replace ? FALSE : TRUE);
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_COPY_ALLOWED);
}


bool ReplaceFile(const std::string& from, const std::string& to) {
  if (IsReadOnlyFile(Attributes(to))) return false;
  return RenameOver(Widen(from), Widen(to));
}

bool ReplaceWithCopy(const std::string& from, const std::string& to, bool clear_attributes) {
  const std::wstring temp = Widen(TemporaryFileName(FolderPart(to), kCopyTemporaryPrefix));
  const std::wstring target = Widen(to);
  // Clean-up keeps the error of the step that failed for LastErrorText.
  const auto drop_temp = [&] {
    const DWORD error = GetLastError();
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp.c_str());
    SetLastError(error);
  };
  // Only regular files: a device name (NUL, CON) or a folder is no file to back up.
  if (KindOf(from) != FileKind::kRegular) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  if (!CopyFileW(Widen(from).c_str(), temp.c_str(), TRUE)) {
    drop_temp();
    return false;
  }
  // Held open until the rename, so a sweep of leftovers (RemoveStaleTemporaries), which needs
  // the file without sharing, leaves it alone; sharing delete lets the rename go through. Its
  // data reaches the disk before the rename (which writes through), so a power cut never leaves
  // an empty "fresh" copy in the old one's place. A read-only source gives a read-only copy,
  // which cannot be opened for writing: its bit is lifted for the flush.
  const DWORD copied = GetFileAttributesW(temp.c_str());
  const bool lift = copied != INVALID_FILE_ATTRIBUTES && (copied & FILE_ATTRIBUTE_READONLY);
  if (lift) SetFileAttributesW(temp.c_str(), copied & ~FILE_ATTRIBUTE_READONLY);
  Handle hold(CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const bool flushed = hold.valid() && FlushFileBuffers(hold.get());
  if (lift) SetFileAttributesW(temp.c_str(), copied);
  if (!flushed) {
    drop_temp();
    return false;
  }
  // A read-only, hidden or system target would refuse the rename; it gets its bits back when
  // the rename fails after all.
  constexpr DWORD kBlocking =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD old = GetFileAttributesW(target.c_str());
  const bool unblock =
      old != INVALID_FILE_ATTRIBUTES && (old & kBlocking) && !(old & FILE_ATTRIBUTE_DIRECTORY);
  // Where the bits stay, the rename below fails and says so.
  if (unblock) static_cast<void>(SetAttributes(to, old & ~kBlocking));
  if (!RenameOver(temp, target)) {
    if (unblock) SetFileAttributesW(target.c_str(), old);
    drop_temp();
    return false;
  }
  // Cleared after the rename, which may set the archive bit again.
  if (clear_attributes) {
    const DWORD now = GetFileAttributesW(target.c_str());
    // The copy is in place by now: bits that stay set do not undo it, and the next replace or
    // delete of the copy clears them itself.
    if (now != INVALID_FILE_ATTRIBUTES) {
      static_cast<void>(SetAttributes(to, now & ~kBackupAttributeMask));
    }
  }
  return true;
}

bool DeleteFile(const std::string& path) {
  if (IsReadOnlyFile(Attributes(path))) return false;
  return DeleteFileW(Widen(path).c_str());
}

bool FileInUse(const std::string& path) {
  // Only a regular file is opened for reading: a device name or a pipe has no "in use".
  if (KindOf(path) != FileKind::kRegular) return true;
  Handle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return !file.valid();
}

std::string TemporaryFileName(const std::string& folder, std::string_view prefix) {
  static std::mt19937_64 random{std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount()};
  static const char kHex[] = "0123456789abcdef";
  for (;;) {
    std::string name(prefix);
    uint64_t bits = random();
    for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 15];
    const std::string path = JoinPath(folder, name);
    if (Attributes(path) == INVALID_FILE_ATTRIBUTES) return path;
  }
}

Status WriteFileAtomically(const std::string& path, std::string_view data) {
  const DWORD old = Attributes(path);
  DWORD keep = FILE_ATTRIBUTE_NORMAL;
  if (old != INVALID_FILE_ATTRIBUTES) {
    if ((old & FILE_ATTRIBUTE_DIRECTORY) || (old & FILE_ATTRIBUTE_READONLY)) {
      // Refused here as the rename would refuse it, in the words of the system.
      SetLastError(ERROR_ACCESS_DENIED);
      return Status::FromLastError();
    }
    keep = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (keep == 0) keep = FILE_ATTRIBUTE_NORMAL;
  }
  const std::string temp = TemporaryFileName(FolderPart(path), FileNamePart(path) + ".tmp-");
  const std::wstring wide_temp = Widen(temp);
  Handle file(CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, keep, nullptr));
  if (!file.valid()) return Status::FromLastError();
  const bool ok = WriteAll(file.get(), data) && FlushFileBuffers(file.get()) && file.Close() &&
                  RenameOver(wide_temp, Widen(path));
  if (!ok) {
    const Status failed = Status::FromLastError();
    file.Close();
    DeleteFileW(wide_temp.c_str());
    return failed;
  }
  return Status();
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  // Opened for no access at all: asks nothing of the file's sharing, and reads no data.
  Handle file(CreateFileW(Widen(path).c_str(), 0,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      stamp.kind = FileKind::kOther;  // there, but not to be had as a file
    }
    return stamp;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)) {
    stamp.kind = FileKind::kOther;
    return stamp;
  }
  stamp.kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kRegular;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.index = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  stamp.size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  // File times count 100 ns from 1601.
  const auto unix_ns = [](int64_t ticks) { return (ticks - 116444736000000000) * 100; };
  stamp.modified_ns = unix_ns(static_cast<int64_t>(
      uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 | info.ftLastWriteTime.dwLowDateTime));
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
    stamp.changed_ns = unix_ns(basic.ChangeTime.QuadPart);
  }
  return stamp;
}

int RemoveAtomicWriteLeftovers(const std::string& path) {
  // WriteFileAtomically's temporary names: name + ".tmp-" + 12 hexadecimal digits.
  const std::string folder = FolderPart(path);
  const std::string prefix = FileNamePart(path) + ".tmp-";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(folder + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const std::string name = win32::Narrow(found.cFileName);
    if (name.size() != prefix.size() + 12 ||
        name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    const std::wstring leftover = Widen(folder + name);
    SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(leftover.c_str())) ++removed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  Handle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return false;
  // Read straight into the buffer, sized for the file as it is now plus room to see its end.
  content.clear();
  size_t used = 0;
  for (;;) {
    if (content.size() - used < 4096) {
      content.resize(
          std::max<size_t>(used + static_cast<size_t>(size.QuadPart) + 4096, content.size() * 2));
    }
    const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - used, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file.get(), content.data() + used, want, &n, nullptr)) return false;
    if (n == 0) break;
    used += n;
  }
  content.resize(used);
  return true;
}

}  // namespace tarvo::platform
