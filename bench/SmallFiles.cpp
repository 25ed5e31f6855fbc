// What the archive benchmarks share (SmallFiles.h).
#include "bench/SmallFiles.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "archiver/Unlha.h"

namespace tarvo::bench {

std::vector<std::string> MakeSmallFiles(const std::filesystem::path& folder, int count,
                                        int version) {
  std::filesystem::create_directories(folder);
  // Seeding with 7 + version repeats the same files for a version and changes every file for
  // another.
  std::mt19937 rng(7 + version);
  static const char* const kWords[] = {"backup ", "the ", "folder ", "archive ", "settings\n",
                                       "Tarvo ",  "of ",  "file ",   "LZH ",     "run "};
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const std::filesystem::path path = folder / ("f" + std::to_string(i) + ".txt");
    // Sizes run from 1024 to 4095 bytes.
    const size_t size = 1024 + rng() % 3072;
    std::string data;
    while (data.size() < size) {
      // Files whose index leaves 3 when divided by 7 (f3, f10, ...) get one random byte at a time;
      // the rest get whole words.
      data += (i % 7 == 3) ? std::string(1, static_cast<char>(rng())) : kWords[rng() % 10];
    }
    data.resize(size);
    std::ofstream out(path, std::ios::binary);
    // A failed write drops every path gathered so far and returns an empty list.
    if (!out.write(data.data(), static_cast<std::streamsize>(size))) return {};
    files.push_back(path.string());
  }
  return files;
}

CpuTimes CpuNow() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  const double user = seconds(usage.ru_utime);
  // total adds system time to user time, both from getrusage for this process alone.
  return {user + seconds(usage.ru_stime), user};
}

bool RunLine(const char* tool, const std::string& line) {
  std::string message;
  if (tarvo::lzh::RunUnlhaCommand(line, &message) == 0) return true;
  // Only the first 120 characters of the line are printed, since a line that adds many files at
  // once can be very long.
  std::fprintf(stderr, "%s: %s: %s\n", tool, line.substr(0, 120).c_str(), message.c_str());
  return false;
}

std::string AddLine(const std::string& archive, const std::string& file) {
  return "a -+ -n -a1 " + Quoted(archive) + " " + Quoted(file) + " ";
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

}  // namespace tarvo::bench
