// Single-instance lock, the settings file's write lock and run-time libraries on Windows.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

std::string SystemError(const std::string& what, DWORD error) {
  return what + ": system error " + std::to_string(error);
}

// The named mutex exists as long as a handle to it is open; the system closes the handles of a
// process that ends, however it ends.
class MutexInstanceLock : public InstanceLock {
 public:
  explicit MutexInstanceLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexInstanceLock() override { CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
};

// A byte range lock on a file: the system drops it when the handle is closed, which it does
// for a process that ends in any way.
class LockFileHolder : public FileLock {
 public:
  explicit LockFileHolder(HANDLE file) : file_(file) {}
  ~LockFileHolder() override {
    OVERLAPPED at{};
    UnlockFileEx(file_, 0, 1, 0, &at);
    CloseHandle(file_);
  }

 private:
  HANDLE file_;
};

class Win32Library : public DynamicLibrary {
 public:
  explicit Win32Library(HMODULE module) : module_(module) {}
  ~Win32Library() override { FreeLibrary(module_); }
  void* Find(const char* entry) const override {
    return reinterpret_cast<void*>(GetProcAddress(module_, entry));
  }

 private:
  HMODULE module_;
};

}  // namespace

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
  Result result;
  // Created without taking ownership, in one step that also says whether it existed, so two
  // runners starting together cannot both win.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::Widen(name).c_str());
  if (mutex == nullptr) {
    // A name taken by an object of another kind, or one this user may not open: not a runner.
    result.reason = SystemError("cannot create the mutex " + name, GetLastError());
    return result;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    result.outcome = Outcome::kHeldByAnother;
    return result;
  }
  result.outcome = Outcome::kTaken;
  result.lock = std::make_unique<MutexInstanceLock>(mutex);
  return result;
}

InstanceLock::Result InstanceLock::AcquireForFolder(const std::string& folder,
                                                    const std::string& name) {
  // Named after the folder's identity, so every spelling of its path (short names, another
  // drive letter, a link) meets one mutex, and no file need be written into the folder.
  const std::optional<FileId> id = IdentityOf(folder);
  if (!id) {
    Result result;
    result.reason = SystemError("cannot identify the folder " + folder, GetLastError());
    return result;
  }
  char key[64];
  snprintf(key, sizeof key, "-%llx-%llx", static_cast<unsigned long long>(id->volume),
           static_cast<unsigned long long>(id->index));
  return Acquire(name + key);
}

std::unique_ptr<FileLock> FileLock::Acquire(const std::string& path) {
  // The file system ignores letter case: every spelling of the name meets one lock file.
  const std::wstring lock_path = win32::Widen(path + ".lock");
  HANDLE file = CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return nullptr;
  }
  OVERLAPPED at{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<LockFileHolder>(file);
}

std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders = {ProgramFolder()};
  const std::string system = SystemDirectory();
  if (!system.empty()) folders.push_back(system);
  return folders;
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& file_name,
                                                     const std::vector<std::string>& folders) {
  const std::string path = FindLibrary(file_name, folders);
  if (path.empty()) return nullptr;
  // A full path, and the library's own folder (not the current directory) for what it needs.
  HMODULE module =
      LoadLibraryExW(win32::Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return nullptr;
  return std::make_unique<Win32Library>(module);
}

std::string ArchiverLibraryName() {
  return "UNLHA32.DLL";
}

}  // namespace tarvo::platform
