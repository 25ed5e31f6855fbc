// Adding to an archive one file per call, as the runner does, against one call with all of them:
// each per-file call is the runner's exact add line ("a -+ -n -a1" "ARCHIVE" "FILE" and the
// closing blank) run through the library entry's body (RunUnlhaCommand), so the cost of the k-th
// add can be seen as the archive grows.
//
//   archive_add FOLDER [FILES] [ROUNDS]
//
// Makes FILES small files (text of 1 to 4 KiB, every seventh one noise) in FOLDER, beside the
// archives, as the runner's copies lie beside its archive in the backup folder; then in each
// round: one call with all of them into a new archive, and FILES per-file calls into another.
// Prints per round the two totals and their ratio, the 10th and the last add, the medians of adds
// 6-15 and of the last ten, and their ratio; in wall-clock time (the whole command, fsync
// included), in CPU time (user + system: the disk waits left out), and the totals in user CPU
// time alone (the archiver's own code, without the kernel's part of reads, writes and flushes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SmallFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tarvo::bench::CpuNow;
using tarvo::bench::CpuTimes;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Sum(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: archive_add FOLDER [FILES] [ROUNDS]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const int count = argc > 2 ? std::stoi(argv[2]) : 2000;
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 3;
  const std::vector<std::string> files = tarvo::bench::MakeSmallFiles(folder, count, 0);
  if (files.empty()) return 1;
  std::printf("%d files; times in seconds\n", count);
  std::printf(
      "round  clock  one-call  per-file  ratio   add#10  add#%-4d   med6-15  med-last10  ratio\n",
      count);
  // The totals, and with `single_adds` the single adds too. The kernel splits a process's CPU
  // time into user and system by sampling at its clock ticks, so the user time of a single add of
  // a few tenths of a millisecond means nothing: of that, only the totals are printed.
  auto print = [&](int round, const char* clock, double one_call, const std::vector<double>& adds,
                   bool single_adds) {
    const double per_file = Sum(adds);
    std::printf("%5d  %5s  %8.3f  %8.3f  %5.2f", round, clock, one_call, per_file,
                per_file / one_call);
    if (single_adds) {
      const size_t n = adds.size();
      const double early = Median(std::vector<double>(adds.begin() + std::min<size_t>(5, n),
                                                      adds.begin() + std::min<size_t>(15, n)));
      const double late =
          Median(std::vector<double>(adds.end() - std::min<size_t>(10, n), adds.end()));
      std::printf("  %7.5f  %8.5f  %8.5f  %10.5f  %5.2f", adds[std::min<size_t>(9, n - 1)],
                  adds[n - 1], early, late, late / early);
    }
    std::printf("\n");
  };
  for (int round = 1; round <= rounds; ++round) {
    const std::string one = (folder / ("ONE" + std::to_string(round) + ".LZH")).string();
    const std::string each = (folder / ("EACH" + std::to_string(round) + ".LZH")).string();
    std::string line = "a -+ -n -a1 " + tarvo::bench::Quoted(one);
    for (const auto& f : files) line += " " + tarvo::bench::Quoted(f);
    auto start = Clock::now();
    CpuTimes cpu_start = CpuNow();
    if (!tarvo::bench::RunLine("archive_add", line + " ")) return 1;
    const double one_call = Seconds(Clock::now() - start);
    CpuTimes cpu_end = CpuNow();
    const double one_call_cpu = cpu_end.total - cpu_start.total;
    const double one_call_user = cpu_end.user - cpu_start.user;

    std::vector<double> adds, adds_cpu, adds_user;
    for (const auto& f : files) {
      start = Clock::now();
      cpu_start = CpuNow();
      if (!tarvo::bench::RunLine("archive_add", tarvo::bench::AddLine(each, f))) return 1;
      adds.push_back(Seconds(Clock::now() - start));
      cpu_end = CpuNow();
      adds_cpu.push_back(cpu_end.total - cpu_start.total);
      adds_user.push_back(cpu_end.user - cpu_start.user);
    }
    print(round, "wall", one_call, adds, true);
    print(round, "cpu", one_call_cpu, adds_cpu, true);
    print(round, "user", one_call_user, adds_user, false);
    std::fflush(stdout);
    fs::remove(one);
    fs::remove(each);
  }
  return 0;
}
