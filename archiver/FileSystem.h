// The system-specific half of FileAccess: a path as the system takes it, opening a C stream by
// path, 64-bit seeking and syncing to the disk. One implementation per system
// (FileSystem_posix.cpp, FileSystem_win32.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::lzh::fileaccess::internal {

// Windows: the UTF-8 path in UTF-16; a path that is not UTF-8 becomes the empty path, which every
// operation refuses. POSIX: the bytes as they are (names need not be UTF-8 there).
std::filesystem::path NativePath(const std::string& path);

std::FILE* OpenFile(const std::string& path, bool write);

// How a creation below a destination went (see FileAccess.h).
enum class Placement { kDone, kRefused, kFailed };

// A file made by CreateFileBelow, open for writing.
struct CreatedFile {
  std::FILE* file = nullptr;
  std::string name;  // POSIX: its name in `folder`; Windows: its full path
  int folder = -1;   // POSIX: the descriptor of the folder that holds it, kept until it is closed
};

// Creates the folders of `relative` ('/' between parts) below the folder `root`, walking one part
// at a time relative to the folder reached so far and never following a symbolic link (Windows:
// a reparse point): a link on the way is kRefused, whatever it points at. The root itself is taken
// as it is (the user chose it).
Placement CreateFoldersBelow(const std::string& root, const std::string& relative,
                             std::string* reason);
// Creates the file `relative` below `root` the same way, its folders as needed. An existing
// regular file of that name is replaced; a link, folder or anything else there is kRefused.
Placement CreateFileBelow(const std::string& root, const std::string& relative, CreatedFile* out,
                          std::string* reason);
// Removes a file that CreateFileBelow made (after a failed write), through its folder.
void RemoveCreated(const CreatedFile& file);
// Closes what CreatedFile holds besides the stream.
void ReleaseCreated(CreatedFile* file);
// Sets the modification time / the permission bits of an open file, not of whatever its path
// leads to now. On Windows only the write bits count, as the read-only attribute.
bool SetOpenFileTime(std::FILE* file, int64_t unix_time);
bool SetOpenFileMode(std::FILE* file, uint16_t mode);
bool SeekFile(std::FILE* file, uint64_t offset);
bool SyncFile(std::FILE* file);

}  // namespace tarvo::lzh::fileaccess::internal
