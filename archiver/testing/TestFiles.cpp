/*
 * Gathers file data for the archiver's tests: a recursive walk of a folder into a map from '/'
 * paths to contents, byte and word data from a freshly seeded std::mt19937, and the location and
 * archive list of the shared lzh-samples folder. Filesystem errors end a walk quietly instead of
 * throwing.
 */
#include "archiver/testing/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "tests/support/TestSupport.h"

namespace tarvo::lzh::testing {

namespace fs = std::filesystem;
using tarvo::testing::Utf8Path;
using tarvo::testing::Utf8Text;

std::map<std::string, std::string> FolderTree(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // With the error_code overloads, a bad root or a failed step sets ec instead of throwing, and
  // the walk stops there, keeping what it has.
  for (auto it = fs::recursive_directory_iterator(Utf8Path(root), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // generic_u8string gives '/' separators on every system.
    const std::u8string rel = fs::relative(it->path(), Utf8Path(root)).generic_u8string();
    out[std::string(rel.begin(), rel.end())] =
        it->is_directory() ? "<dir>" : tarvo::testing::ReadFile(Utf8Text(it->path()));
  }
  return out;
}

std::string RandomBytes(size_t n, uint32_t seed, int alphabet) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // The modulo keeps each byte below alphabet: alphabet 4 gives bytes 0 to 3 only.
  for (char& c : s) c = static_cast<char>(rng() % static_cast<uint32_t>(alphabet));
  return s;
}

std::string WordText(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"settings ", "runner ", "the ", "backup ", "archive\n",
                                       "LZH ",      "of ",     "a ",   "folder ", "Tarvo "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += kWords[rng() % 10];
  // Words are appended whole until n is reached, so the cut may leave the last one partial.
  s.resize(n);
  return s;
}

namespace {

std::string LzhSamplesPath() {
  return Utf8Text(Utf8Path(tarvo::testing::SharedDirPath()) / "lzh-samples");
}

}  // namespace

std::string LzhSamplesDir() {
  const std::string dir = LzhSamplesPath();
  std::error_code ec;
  return fs::is_directory(Utf8Path(dir), ec) ? dir : std::string();
}

std::string LzhSamplesAbsent() {
  return "skipped: the archives other programs made are absent (" + LzhSamplesPath() + ")";
}

std::vector<std::string> LzhSampleFiles() {
  std::vector<std::string> out;
  const std::string dir = LzhSamplesDir();
  if (dir.empty()) return out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Utf8Path(dir), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string ext = Utf8Text(it->path().extension());
    // The extension match is case sensitive: a file ending in .LZH is not listed.
    if (it->is_regular_file() && (ext == ".lzh" || ext == ".exe")) {
      out.push_back(Utf8Text(it->path()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tarvo::lzh::testing
