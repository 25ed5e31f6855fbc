// Single-instance lock and run-time libraries on Windows.
#include <windows.h>

#include <string>

#include "platform/Platform.h"
#include "platform/win32/WideText.h"

namespace tarvo::platform {
namespace {

// The named mutex exists as long as a handle to it is open; the system closes the handles of a
// process that ends, however it ends.
class MutexInstanceLock : public InstanceLock {
 public:
  explicit MutexInstanceLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexInstanceLock() override { CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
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

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& name) {
  // Created without taking ownership, in one step that also says whether it existed, so two
  // runners starting together cannot both win.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::Widen(name).c_str());
  if (mutex == nullptr) return nullptr;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return nullptr;
  }
  return std::make_unique<MutexInstanceLock>(mutex);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& file_name) {
  if (file_name.empty() || file_name.find_first_of("\\/:") != std::string::npos) return nullptr;
  // The program folder by full path first; then only the system folder. The plain LoadLibrary
  // search would also try the current directory, from which a planted library could be run.
  HMODULE module = nullptr;
  const std::string beside = ProgramFolder() + file_name;
  if (FileExists(beside)) {
    module = LoadLibraryExW(win32::Widen(beside).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (module == nullptr) {
    module = LoadLibraryExW(win32::Widen(file_name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    // A system without the LOAD_LIBRARY_SEARCH flags: take the system folder by full path.
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      const std::wstring full = std::wstring(system, n) + L"\\" + win32::Widen(file_name);
      module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
  }
  if (module == nullptr) return nullptr;
  return std::make_unique<Win32Library>(module);
}

std::string ArchiverLibraryName() {
  return "UNLHA32.DLL";
}

}  // namespace tarvo::platform
