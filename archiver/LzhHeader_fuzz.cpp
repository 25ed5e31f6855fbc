// Reads arbitrary bytes as an archive: every header, the search for an archive inside a program
// (which must stay linear in the input's size: the input once in windows of 64 KiB, and for its
// candidates 1 MiB and twice the bytes it scans), and each member's decoding with its CRC check,
// all from memory. The first header is also read with the allocation-free core into a small name
// buffer, as the Windows stubs read it: what it writes must be the start of the name the library
// reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archiver/ArchiveReader.h"
#include "archiver/Extract.h"
#include "archiver/LzhHeader.h"

namespace {

// Counts the bytes the search reads.
class CountingSource : public tarvo::lzh::MemorySource {
 public:
  using MemorySource::MemorySource;
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    bytes += n;
    return MemorySource::ReadAt(offset, out, n);
  }
  uint64_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvo::lzh::MemorySource source(data, size);
  {
    CountingSource counted(data, size);
    (void)tarvo::lzh::FindArchiveStart(counted);

    if (counted.bytes > 3 * uint64_t{size} + (uint64_t{2} << 20)) std::abort();
  }
  {
    std::string error;
    const auto whole = tarvo::lzh::ReadHeader(source, 0, &error, false);
    static uint8_t scratch[tarvo::lzh::kHeaderScratchSize];
    tarvo::lzh::HeaderFields fields;
    const char* reason = nullptr;
    const bool parsed = tarvo::lzh::ParseHeader(source, 0, scratch, &fields, &reason) ==
                        tarvo::lzh::HeaderStatus::kHeader;
    if (parsed != whole.has_value()) std::abort();
    if (parsed) {
      char cut[16];
      const size_t n = whole->name.size() < sizeof cut ? whole->name.size() : sizeof cut;
      if (fields.name_size != whole->name.size() ||
          !tarvo::lzh::CopyHeaderName(source, fields, scratch, cut, sizeof cut) ||
          std::memcmp(cut, whole->name.data(), n) != 0) {
        std::abort();
      }
    }
  }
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
