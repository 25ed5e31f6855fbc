#include <io.h>
#include <windows.h>

#include "archiver/FileSystem.h"

namespace tarvo::lzh::fileaccess::internal {

std::FILE* OpenFile(const std::string& path, bool write) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                    static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0 && !path.empty()) return nullptr;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return _wfopen(wide.c_str(), write ? L"wb" : L"rb");
}

bool SeekFile(std::FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool SyncFile(std::FILE* file) {
  return _commit(_fileno(file)) == 0;
}

}  // namespace tarvo::lzh::fileaccess::internal
