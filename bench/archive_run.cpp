// A run of the runner's adds into a generation that exists against the same run into a new one:
// FILES small files, each added by the runner's exact add line ("a -+ -n -a1" "ARCHIVE" "FILE"
// and the closing blank) through the library entry's body (RunUnlhaCommand), between the run's
// begin and end (UnlhaRunEntry), as the runner does with our library. The existing generation
// holds the same names with older contents (the previous run of that number), so every add of
// its run replaces a member.
//
//   archive_run FOLDER [FILES] [ROUNDS] [--no-run]
//
// Each round makes both runs, in alternating order, and prints for each: wall seconds, CPU
// seconds (user + system), the bytes the process wrote to the disk (/proc/self/io write_bytes),
// the archive's size at the end, and the pair's ratios (existing / new; written / archive size).
// --no-run leaves out the run's begin and end: the per-file adds alone, as with a library
// that offers no runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver/Unlha.h"
#include "archiver/UnlhaEntry.h"
#include "bench/SmallFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bytes this process caused to be sent to the storage layer.
double WrittenBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "write_bytes:") return value;
  }
  return 0;
}

bool Mark(const std::string& archive, int phase) {
  char output[tarvo::unlha::kBufferSize];
  if (tarvo::lzh::UnlhaRunEntry(archive.c_str(), phase, output, sizeof output) == 0) return true;
  std::fprintf(stderr, "archive_run: run %d: %s\n", phase, output);
  return false;
}

struct Figures {
  double wall = 0, cpu = 0, written = 0, size = 0;
};

// The runner's archive stage: the run's begin, one add per file, the run's end.
bool RunAdds(const std::string& archive, const std::vector<std::string>& files, bool with_run,
             Figures* figures) {
  const auto start = Clock::now();
  const double cpu = tarvo::bench::CpuNow().total;
  const double written = WrittenBytes();
  if (with_run && !Mark(archive, tarvo::unlha::kRunBegin)) return false;
  for (const auto& f : files) {
    if (!tarvo::bench::RunLine("archive_run", tarvo::bench::AddLine(archive, f))) return false;
  }
  if (with_run && !Mark(archive, tarvo::unlha::kRunEnd)) return false;
  figures->wall = std::chrono::duration<double>(Clock::now() - start).count();
  figures->cpu = tarvo::bench::CpuNow().total - cpu;
  figures->written = WrittenBytes() - written;
  figures->size = static_cast<double>(fs::file_size(archive));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: archive_run FOLDER [FILES] [ROUNDS] [--no-run]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const int count = argc > 2 ? std::stoi(argv[2]) : 2000;
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 3;
  const bool with_run = !(argc > 4 && std::strcmp(argv[4], "--no-run") == 0);
  const std::vector<std::string> older = tarvo::bench::MakeSmallFiles(folder / "older", count, 0);
  const std::vector<std::string> files = tarvo::bench::MakeSmallFiles(folder / "files", count, 1);
  if (older.empty() || files.empty()) return 1;
  std::printf("%d files%s; seconds, MB written, MB archive\n", count,
              with_run ? "" : " (no run begin/end)");
  std::printf(
      "round  new: wall    cpu  written archive | existing: wall    cpu  written archive | "
      "ratio wall  cpu | written/archive\n");
  std::vector<double> wall_ratios, cpu_ratios, write_ratios;
  for (int round = 1; round <= rounds; ++round) {
    const std::string fresh = (folder / ("NEW" + std::to_string(round) + ".LZH")).string();
    const std::string reused = (folder / ("OLD" + std::to_string(round) + ".LZH")).string();
    // The previous run of that number, not timed.
    Figures ignored;
    if (!RunAdds(reused, older, with_run, &ignored)) return 1;
    Figures a, b;
    const bool new_first = round % 2 == 1;
    if (new_first && !RunAdds(fresh, files, with_run, &a)) return 1;
    if (!RunAdds(reused, files, with_run, &b)) return 1;
    if (!new_first && !RunAdds(fresh, files, with_run, &a)) return 1;
    const double mb = 1e6;
    std::printf("%5d  %10.3f %6.3f %8.2f %7.2f | %15.3f %6.3f %8.2f %7.2f | %10.2f %4.2f | %5.2f\n",
                round, a.wall, a.cpu, a.written / mb, a.size / mb, b.wall, b.cpu, b.written / mb,
                b.size / mb, b.wall / a.wall, b.cpu / a.cpu, b.written / b.size);
    std::fflush(stdout);
    wall_ratios.push_back(b.wall / a.wall);
    cpu_ratios.push_back(b.cpu / a.cpu);
    write_ratios.push_back(b.written / b.size);
    fs::remove(fresh);
    fs::remove(reused);
  }
  auto range = [](const std::vector<double>& v) {
    return std::make_pair(*std::min_element(v.begin(), v.end()),
                          *std::max_element(v.begin(), v.end()));
  };
  std::printf("existing/new: wall %.2f-%.2f, cpu %.2f-%.2f; written/archive %.2f-%.2f\n",
              range(wall_ratios).first, range(wall_ratios).second, range(cpu_ratios).first,
              range(cpu_ratios).second, range(write_ratios).first, range(write_ratios).second);
  return 0;
}
