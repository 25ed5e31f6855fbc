// Helpers shared by the unit and end-to-end tests of every folder: temporary folders with real
// files, the program folder of this build, and the read-only test data beside the project.
// Starting another program: ChildProcess.h. What one folder's tests share lives in that folder's
// testing/.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::testing {

// A fresh, empty folder that is removed with everything in it when the object goes away.
// Paths are UTF-8 with the platform's separator.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + separator + name.
  std::string Join(std::string_view name) const;
  // Writes a file below this folder (creating sub-folders) and returns its full path.
  std::string WriteFile(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

// Whole content of a file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
// The names in `folder`, sorted ("." and ".." left out), to compare what a folder holds.
std::vector<std::string> FolderListing(const std::string& folder);

// A UTF-8 path as std::filesystem takes it, and a std::filesystem path as UTF-8 (with the
// system's separators). The tests' paths are UTF-8, which the path's own narrow string is not on
// Windows.
std::filesystem::path Utf8Path(std::string_view utf8);
std::string Utf8Text(const std::filesystem::path& path);

// build/<preset>/bin: the program folder this build makes.
std::string BinDir();
// ../shared beside the project, or an empty string when it is absent (tests that need it skip).
std::string SharedDir();
// Where ../shared is looked for, whether it is there or not: for the message of a skipped test.
std::string SharedDirPath();
// Converts a path of this build tree (a Unix path, as CMake knows it) into one the test process
// can open: unchanged on Linux, "Z:\..." under wine.
std::string NativePath(std::string_view unix_path);

// Makes `folder` refuse new files for real (writable false) or accept them again (true). Plain
// permission bits do not stop root, so for root the folder gets the file system's immutable
// flag (chattr +i; under wine through the Linux chattr program). Returns false when this system
// offers no way that really refuses; the caller then skips and says why.
bool SetFolderWritable(const std::string& folder, bool writable);

// Polls until `path` exists; false when it does not appear within `timeout`.
bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace tarvo::testing
