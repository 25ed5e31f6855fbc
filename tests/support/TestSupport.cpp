/*
 * Portable file helpers for the tests, built on std::filesystem. Every string path goes in through
 * Utf8Path and comes out through Utf8Text, so callers only handle UTF-8. TempDir picks a fresh
 * name under the system temp directory and deletes the whole tree when destroyed, first adding
 * owner permissions so read-only contents do not block removal. SetFolderWritable combines the
 * per-system hooks of TestSupportSystem.h with CanCreateIn, which tests by really making a file,
 * so a mode change only counts once the folder actually refuses or accepts files.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/support/TestSupportSystem.h"

namespace fs = std::filesystem;

namespace tarvo::testing {
namespace {

// True when a new file can be made in `folder` now.
bool CanCreateIn(const std::string& folder) {
  // A fixed probe name: a file already there under it would be truncated and then removed.
  const fs::path probe = Utf8Path(folder) / "tarvo-probe";
  bool created = false;
  {
    // The inner scope closes the stream before the remove below.
    std::ofstream out(probe, std::ios::binary);
    created = static_cast<bool>(out);
  }
  std::error_code ec;
  // The error code keeps a failed cleanup from throwing; the answer depends only on whether the
  // file could be opened.
  if (created) fs::remove(probe, ec);
  return created;
}

}  // namespace

fs::path Utf8Path(std::string_view utf8) {
  // Going through std::u8string makes the bytes count as UTF-8 rather than the narrow system
  // encoding.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Text(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::vector<std::string> FolderListing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads end the loop quietly, so a missing or unreadable folder gives an
  // empty or partial list instead of an exception.
  for (auto it = fs::directory_iterator(Utf8Path(folder), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(Utf8Text(it->path().filename()));
  }
  // directory_iterator's order is unspecified, so sorting is what makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
  // The counter is shared by every TempDir in the process, so two names made in the same clock
  // tick still differ.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // create_directory returns false when the name already exists, so a collision just tries the
  // next name; after 100 tries the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("tarvo-test-" + std::to_string(rd()) + "-" +
                                     std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = Utf8Text(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Files made read-only by a test must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(Utf8Path(path_), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Owner read, write and execute are added, and other bits are left as they were.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The iterator never visits the top folder itself, so its permissions are widened separately.
  fs::permissions(Utf8Path(path_), fs::perms::owner_all, fs::perm_options::add, ec);
  // Every failure goes into ec, so the destructor never throws.
  fs::remove_all(Utf8Path(path_), ec);
}

std::string TempDir::Join(std::string_view name) const {
  // Plain operator/: an absolute `name` replaces the folder part instead of joining it.
  return Utf8Text(Utf8Path(path_) / Utf8Path(name));
}

std::string TempDir::WriteFile(std::string_view name, std::string_view content) const {
  const fs::path p = Utf8Path(path_) / Utf8Path(name);
  // Throws filesystem_error when a sub-folder cannot be made; for a bare name the parent is the
  // folder itself.
  fs::create_directories(p.parent_path());
  // trunc drops earlier content; binary writes the bytes unchanged on every system.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Checked after the write, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write test file " + Utf8Text(p));
  return Utf8Text(p);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  // A stream that failed to open gives an empty range, which is how an unreadable file becomes "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(Utf8Path(path), ec);
}

std::string BinDir() {
  return NativePath(TARVO_TEST_BIN_DIR);
}

std::string SharedDirPath() {
  return NativePath(TARVO_TEST_SHARED_DIR);
}

std::string SharedDir() {
  const std::string dir = SharedDirPath();
  std::error_code ec;
  // With the error code, any failure counts as absent instead of throwing.
  return fs::is_directory(Utf8Path(dir), ec) ? dir : std::string();
}

bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Polls every 2 ms. The deadline is only checked after a miss, so a file present on entry
  // returns true even with a zero timeout.
  while (!PathExists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool SetFolderWritable(const std::string& folder, bool writable) {
  if (PermissionsBind()) {
    // The probe confirms the bits took effect; writable false must make CanCreateIn return false.
    return SetFolderPermissions(folder, writable) && CanCreateIn(folder) == writable;
  }
  if (!SetFolderImmutable(folder, !writable)) return false;
  if (CanCreateIn(folder) == writable) return true;
  // The flag is set back to the value it had before the attempt, then failure is reported.
  SetFolderImmutable(folder, writable);
  return false;
}

}  // namespace tarvo::testing
