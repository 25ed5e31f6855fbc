// A command-line front end to the archiver's own code, for the benchmarks: packs files into an
// archive exactly as the `a` command does, or decodes every member of an archive and checks its
// CRC, single-threaded, so whole commands can be timed against peer tools.
//
//   lzh_tool a ARCHIVE FILE...   add (header level 2, as the runner's default lines)
//   lzh_tool t ARCHIVE           test: decode every member, check its CRC
#include <cstdio>
#include <string>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/ArchiveWriter.h"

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
  std::fprintf(stderr, "usage: lzh_tool a ARCHIVE FILE... | lzh_tool t ARCHIVE\n");
  return 2;
}
