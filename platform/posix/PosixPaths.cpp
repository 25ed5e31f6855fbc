// Paths on POSIX: '/' separates, the executable is /proc/self/exe and a library is found by the
// dynamic loader's record of it, and the settings file is found without regard to letter case so
// that "Tarvo.ini" and "tarvo.ini" are one file.
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace tarvo::platform {

const char kPathSeparator = '/';

std::string ModulePath(const void* address) {
  if (address != nullptr) {
    // The loader records the path a library was loaded by; for the executable itself it may
    // give only its name, so that one comes from /proc like the nullptr case.
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string path = info.dli_fname;
    if (path.find('/') != std::string::npos) return path;
  }
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramFolder() {
  const std::string path = ModulePath();
  return path.empty() ? "./" : FolderPart(path);
}

std::string FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string BareDriveAsRoot(std::string_view path) {
  return std::string(path);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string ResolveNameIgnoringCase(const std::string& folder, const std::string& name) {
  const std::string exact = folder + name;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return exact;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return exact;
  // Several spellings may exist side by side; take the same one every time.
  std::vector<std::string> matches;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) matches.emplace_back(entry->d_name);
  }
  closedir(dir);
  if (matches.empty()) return exact;
  return folder + *std::min_element(matches.begin(), matches.end());
}

}  // namespace tarvo::platform
