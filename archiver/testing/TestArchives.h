// Small LZH archives and -lh5- streams made by hand inside the reader tests, so that the checks of
// malformed input need no archiver: a bit writer for compressed streams and a builder of stored
// members with headers of level 0, 1 or 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::lzh::testing {

// Writes bits most significant first, as the -lh5- family does.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) {
        out_ += static_cast<char>(acc_);
        acc_ = 0;
        count_ = 0;
      }
    }
  }
  // Pads the last byte with zero bits.
  std::string Finish() {
    std::string out = out_;
    if (count_ > 0) out += static_cast<char>(acc_ << (8 - count_));
    return out;
  }

 private:
  std::string out_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

inline void PutLe(std::string* s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) *s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint16_t TestCrc16(const std::string& data);

struct TestMember {
  std::string name;  // stored as given ('\' or '/' as the test wants)
  std::string data;  // stored with this method; packed = data
  std::string method = "-lh0-";
  uint64_t original_size = UINT64_MAX;  // defaults to data.size()
  uint16_t crc = 0;
  bool auto_crc = true;
};

// One member's header and data at the given level (0, 1, 2). Level 1 and 2 put the name into an
// extended header 0x01 (level 1 keeps the base name empty); level 2 carries a header CRC.
std::string MakeMember(const TestMember& m, int level);
// Members followed by the end byte.
std::string MakeArchive(const std::vector<TestMember>& members, int level);

// `size` bytes that are no archive but hold a level-1 header start every 36 bytes, each one's
// chain of extended headers (mostly 3 bytes each) running on to the end of the file, where it
// breaks off: a search for an archive start that checks each candidate in full makes a read for
// every few bytes of the rest of the file (up to 1 MiB), for each of them.
std::string OverlappingHeaders(size_t size);

}  // namespace tarvo::lzh::testing
