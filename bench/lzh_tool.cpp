// A command-line front end to the archiver's own code, for the benchmarks: packs files into an
// archive exactly as the `a` command does, or decodes every member of an archive and checks its
// CRC, single-threaded, so whole commands can be timed against peer tools.
//
//   lzh_tool a ARCHIVE FILE...   add (header level 2, as the runner's default lines)
//   lzh_tool t ARCHIVE           test: decode every member, check its CRC
//   lzh_tool e FILE...           encode each file to nowhere (read, CRC, -lh5-, the probe that
//                                stores noise, as `a` does for each member); prints the bytes the
//                                members' data would take
//   lzh_tool E FILE...           the same with the priced parse
//                                (both take the encoder's tuning from LZH_TOOL_PARAMS, e.g.
//                                "max_chain=32,nice_length=64", for experiments)
//   lzh_tool crc MIB ROUNDS      CRC-16 of a MIB MiB buffer, sliced against the byte table:
//                                ROUNDS side-by-side pairs, prints the median and spread of each
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/ArchiveWriter.h"
#include "archiver/Crc16.h"
#include "archiver/LzhEncoder.h"
#include "platform/Files.h"

namespace {

constexpr size_t kChunk = 64 * 1024;  // the add command's reads

// Member data bytes one file would take: packed, or stored when packing does not pay. Does per
// file what the add command does per member (archiver/ArchiveWriter.cpp: the file's facts, an
// open, reads of at most 64 KiB up to the size found into a fresh buffer of that size, packing
// given up once the probe finds noise or the packed data reaches the file's size, then the file
// read again to store it), without the archive file.
bool EncodeFile(const char* path, const tarvo::lzh::LzhEncoder::Params& params, uint64_t* total) {
  const auto facts = tarvo::platform::StatFile(path);
  if (!facts || !facts->is_regular) return false;
  auto file = tarvo::platform::RandomAccessFile::Open(path);
  if (!file) return false;
  const uint64_t size = facts->size;
  auto read_size = [size](uint64_t done) {
    return done >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(size - done, kChunk));
  };
  // Reads the file from its start into a fresh buffer, a chunk at a time, handing each to `take`
  // until it returns false. False on a read error.
  auto read_chunks = [&](auto take) {
    std::vector<uint8_t> buf(std::max<size_t>(read_size(0), 1));
    for (uint64_t done = 0;;) {
      const int64_t got = file->ReadAt(done, buf.data(), read_size(done));
      if (got < 0) return false;
      if (got == 0 || !take(buf.data(), static_cast<size_t>(got))) return true;
      done += static_cast<uint64_t>(got);
    }
  };
  uint64_t packed = 0, original = 0;
  uint16_t crc = 0;
  bool pays = false;
  if (size > 0) {
    tarvo::lzh::LzhEncoder encoder(
        [&](const uint8_t*, size_t n) {
          packed += n;
          return true;
        },
        params);
    bool gave_up = false;
    const bool read = read_chunks([&](const uint8_t* data, size_t n) {
      crc = tarvo::lzh::Crc16(data, n, crc);
      original += n;
      encoder.Write(data, n);
      gave_up = encoder.incompressible() || encoder.packed_size() >= size;
      return !gave_up;
    });
    if (!read) return false;
    if (!gave_up) {
      encoder.Finish();
      pays = encoder.packed_size() < original;
    }
  }
  if (!pays) {
    // Stored: read again from the start, as the writer does.
    crc = 0;
    original = 0;
    const bool read = read_chunks([&](const uint8_t* data, size_t n) {
      crc = tarvo::lzh::Crc16(data, n, crc);
      original += n;
      return true;
    });
    if (!read) return false;
    packed = original;
  }
  *total += packed;
  return true;
}

// Tuning for experiments: LZH_TOOL_PARAMS="max_chain=32,nice_length=64" overrides the defaults.
bool ApplyParams(const char* text, tarvo::lzh::LzhEncoder::Params* p) {
  if (!text) return true;
  const std::pair<const char*, int*> fields[] = {
      {"max_chain", &p->max_chain},
      {"good_length", &p->good_length},
      {"nice_length", &p->nice_length},
      {"max_lazy", &p->max_lazy},
      {"max_insert", &p->max_insert},
      {"priced_chain", &p->priced_chain},
      {"priced_nice_length", &p->priced_nice_length},
      {"max_block_codes", &p->max_block_codes},
  };
  std::string s = text;
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(',', at);
    if (end == std::string::npos) end = s.size();
    const std::string item = s.substr(at, end - at);
    const size_t eq = item.find('=');
    bool known = false;
    for (const auto& f : fields) {
      if (eq != std::string::npos && item.compare(0, eq, f.first) == 0 &&
          std::strlen(f.first) == eq) {
        *f.second = std::atoi(item.c_str() + eq + 1);
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "lzh_tool: unknown setting %s\n", item.c_str());
      return false;
    }
    at = end + 1;
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int CrcBench(size_t mib, int rounds) {
  std::vector<uint8_t> data(mib << 20);
  std::mt19937 rng(1);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  using Clock = std::chrono::steady_clock;
  std::vector<double> sliced, bytewise;
  volatile uint16_t sink = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    sink = tarvo::lzh::Crc16(data.data(), data.size());
    auto t1 = Clock::now();
    const uint16_t a = sink;
    sink = tarvo::lzh::Crc16Bytewise(data.data(), data.size());
    auto t2 = Clock::now();
    if (a != sink) {
      std::fprintf(stderr, "lzh_tool: the two sums differ\n");
      return 1;
    }
    sliced.push_back(std::chrono::duration<double>(t1 - t0).count());
    bytewise.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  const double mb = static_cast<double>(data.size()) / 1e6;
  auto spread = [&](const std::vector<double>& v) {
    return std::make_pair(mb / *std::max_element(v.begin(), v.end()),
                          mb / *std::min_element(v.begin(), v.end()));
  };
  const auto s = spread(sliced), b = spread(bytewise);
  std::printf("crc16 sliced:    %8.0f MB/s (%.0f-%.0f)\n", mb / Median(sliced), s.first, s.second);
  std::printf("crc16 bytewise:  %8.0f MB/s (%.0f-%.0f)\n", mb / Median(bytewise), b.first,
              b.second);
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) ratios.push_back(bytewise[r] / sliced[r]);
  std::sort(ratios.begin(), ratios.end());
  std::printf("sliced / bytewise speed: median %.2f x (pairs %.2f-%.2f)\n", Median(ratios),
              ratios.front(), ratios.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "a") {
    std::vector<std::string> files(argv + 3, argv + argc);
    std::string error;
    if (!tarvo::lzh::AddToArchive(argv[2], files, {}, &error)) {
      std::fprintf(stderr, "lzh_tool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "t") {
    std::string error;
    auto reader = tarvo::lzh::ArchiveReader::OpenFile(argv[2], &error);
    if (!reader || !reader->TestAll(&error)) {
      std::fprintf(stderr, "lzh_tool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc >= 3 && (std::string(argv[1]) == "e" || std::string(argv[1]) == "E")) {
    tarvo::lzh::LzhEncoder::Params params;
    params.priced_parse = argv[1][0] == 'E';
    if (!ApplyParams(std::getenv("LZH_TOOL_PARAMS"), &params)) return 2;
    uint64_t total = 0;
    for (int i = 2; i < argc; ++i) {
      if (!EncodeFile(argv[i], params, &total)) {
        std::fprintf(stderr, "lzh_tool: cannot read %s\n", argv[i]);
        return 1;
      }
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "crc") {
    return CrcBench(std::stoul(argv[2]), std::stoi(argv[3]));
  }
  std::fprintf(stderr,
               "usage: lzh_tool a ARCHIVE FILE... | t ARCHIVE | e|E FILE... | crc MIB ROUNDS\n");
  return 2;
}
