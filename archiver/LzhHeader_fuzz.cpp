// Reads arbitrary bytes as an archive: every header, the search for an archive inside a program,
// and each member's decoding with its CRC check, all from memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archiver/ArchiveReader.h"
#include "archiver/Extract.h"
#include "archiver/LzhHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvo::lzh::MemorySource source(data, size);
  (void)tarvo::lzh::FindArchiveStart(source);
  tarvo::lzh::ArchiveReader reader(source);
  std::string error;
  while (auto member = reader.Next(&error)) {
    (void)tarvo::lzh::SafeRelativePath(member->name);
    (void)tarvo::lzh::PrintableName(member->name);
    std::string raw;
    std::string e;
    reader.ReadRawHeader(*member, &raw, &e);
    // Bounded output keeps a tiny input from asking for gigabytes of work.
    if (member->original_size <= (1u << 20)) reader.Decode(*member, nullptr, &e);
  }
  return 0;
}
