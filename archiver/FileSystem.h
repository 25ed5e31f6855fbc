// The system-specific half of FileAccess: opening a C stream by UTF-8 path, 64-bit seeking and
// syncing to the disk. One implementation per system (FileSystem_posix.cpp, FileSystem_win32.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvo::lzh::fileaccess::internal {

std::FILE* OpenFile(const std::string& path, bool write);
bool SeekFile(std::FILE* file, uint64_t offset);
bool SyncFile(std::FILE* file);

}  // namespace tarvo::lzh::fileaccess::internal
