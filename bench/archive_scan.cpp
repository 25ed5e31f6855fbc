// The search for an archive start inside a file (FindArchiveStart), as every add runs it on what
// lies at the archive's name: on files crafted of overlapping headers that each fail only at their
// end (the largest headers; the cheapest ones, as densely as they fit), and on a self-extracting
// archive for comparison. Each file is written to FOLDER and read
// through the library's file source, as an add reads it.
//
//   archive_scan FOLDER [MIB ...]      (default sizes 1 4 16 64)
//
// Prints per file its size, whether an archive was found, and the best CPU time (user + system)
// of three searches.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver/ByteSource.h"
#include "archiver/LzhHeader.h"
#include "archiver/testing/TestArchives.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Measure(const std::string& label, const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  double best = 1e9;
  bool found = false;
  for (int round = 0; round < 3; ++round) {
    auto source = tarvo::lzh::FileSource::Open(path);
    if (!source) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      std::exit(1);
    }
    const double before = CpuSeconds();
    found = tarvo::lzh::FindArchiveStart(*source).has_value();
    best = std::min(best, CpuSeconds() - before);
  }
  std::printf("%-34s %10zu bytes  %-9s %8.3f cpu s\n", label.c_str(), bytes.size(),
              found ? "found" : "not found", best);
  std::filesystem::remove(path);
}

// A level-0 header start every 24 bytes, each claiming the largest base header (257 bytes) with a
// wrong checksum: the cheapest candidates to check, as many as fit, so the scan spends its whole
// allowance on them.
std::string DenseSmallHeaders(size_t size) {
  std::string one(24, '\0');
  one[0] = '\xff';
  one[1] = '\x01';
  one.replace(2, 5, "-lh5-");
  std::string out;
  out.reserve(size + one.size());
  while (out.size() < size) out += one;
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: archive_scan FOLDER [MIB ...]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1, 4, 16, 64};
  for (const size_t mib : sizes) {
    Measure("overlapping headers, " + std::to_string(mib) + " MiB", folder + "/crafted.lzh",
            tarvo::lzh::testing::OverlappingHeaders(mib << 20));
    Measure("dense small headers, " + std::to_string(mib) + " MiB", folder + "/dense.lzh",
            DenseSmallHeaders(mib << 20));
  }
  // A program of 64 KiB without a header, then an archive of one stored 1 MiB member.
  const std::string archive = tarvo::lzh::testing::MakeArchive(
      {tarvo::lzh::testing::TestMember{.name = "data.bin", .data = std::string(1 << 20, 'x')}}, 2);
  Measure("self-extracting archive", folder + "/sfx.exe", std::string(64 << 10, '\x90') + archive);
  return 0;
}
