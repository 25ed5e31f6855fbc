#include "archiver/testing/TestArchives.h"

#include "archiver/Crc16.h"

namespace tarvo::lzh::testing {

uint16_t TestCrc16(const std::string& data) {
  return Crc16(data.data(), data.size());
}

std::string MakeMember(const TestMember& m, int level) {
  const uint64_t original = m.original_size == UINT64_MAX ? m.data.size() : m.original_size;
  const uint16_t crc = m.auto_crc ? TestCrc16(m.data) : m.crc;
  const uint32_t kDosTime = (uint32_t{2001 - 1980} << 25) | (2u << 21) | (3u << 16) | (4u << 11);
  std::string h;
  if (level == 0 || level == 1) {
    std::string ext;
    std::string base_name = level == 0 ? m.name : std::string();
    if (level == 1) {
      ext += static_cast<char>(0x01);
      ext += m.name;
    }
    const size_t ext_size = level == 1 ? ext.size() + 2 : 0;
    h += '\0';  // size, patched below
    h += '\0';  // checksum
    h += m.method.substr(0, 5);
    PutLe(&h, m.data.size() + ext_size, 4);
    PutLe(&h, original, 4);
    PutLe(&h, kDosTime, 4);
    h += static_cast<char>(level == 0 ? 0x20 : 0x20);
    h += static_cast<char>(level);
    h += static_cast<char>(base_name.size());
    h += base_name;
    PutLe(&h, crc, 2);
    if (level == 1) {
      h += 'U';
      PutLe(&h, ext_size, 2);
    }
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (size_t i = 2; i < h.size(); ++i) sum += static_cast<uint8_t>(h[i]);
    h[1] = static_cast<char>(sum & 0xFF);
    if (level == 1) {
      h += ext;
      PutLe(&h, 0, 2);
    }
  } else {
    PutLe(&h, 0, 2);  // total size, patched below
    h += m.method.substr(0, 5);
    PutLe(&h, m.data.size(), 4);
    PutLe(&h, original, 4);
    PutLe(&h, 1000000000, 4);
    h += static_cast<char>(0x20);
    h += static_cast<char>(2);
    PutLe(&h, crc, 2);
    h += 'U';
    PutLe(&h, 5, 2);  // header CRC extended header: type, 2 bytes, next size
    const size_t crc_pos = h.size() + 1;
    h += static_cast<char>(0x00);
    PutLe(&h, 0, 2);
    PutLe(&h, 3 + m.name.size(), 2);
    h += static_cast<char>(0x01);
    h += m.name;
    PutLe(&h, 0, 2);
    if ((h.size() & 0xFF) == 0) {
      // A total size ending in 0x00 would read as the end of the archive.
      h += '\0';
    }
    h[0] = static_cast<char>(h.size() & 0xFF);
    h[1] = static_cast<char>(h.size() >> 8);
    const uint16_t header_crc = TestCrc16(h);
    h[crc_pos] = static_cast<char>(header_crc & 0xFF);
    h[crc_pos + 1] = static_cast<char>(header_crc >> 8);
  }
  return h + m.data;
}

std::string MakeArchive(const std::vector<TestMember>& members, int level) {
  std::string out;
  for (const TestMember& m : members) out += MakeMember(m, level);
  out += '\0';
  return out;
}

std::string OverlappingHeaders(size_t size) {
  // A level-1 base header that claims every byte after it for its extended headers: packed size
  // 0xFFFFFFFF, no name, and a first extended header of 5 bytes.
  std::string base;
  base += '\x19';  // 25 header bytes after the first two: 27 in all
  base += '\0';    // the checksum, set below
  base += "-lh5-";
  PutLe(&base, 0xFFFFFFFF, 4);  // packed size
  PutLe(&base, 0, 4);           // original size
  PutLe(&base, 0, 4);           // time
  base += '\x20';               // attribute
  base += '\x01';               // level
  base += '\0';                 // name length
  PutLe(&base, 0, 2);           // data CRC
  base += 'U';
  PutLe(&base, 5, 2);  // the size of the first extended header
  unsigned sum = 0;
  for (size_t i = 2; i < base.size(); ++i) sum += static_cast<uint8_t>(base[i]);
  base[1] = static_cast<char>(sum & 0xFF);
  // Each block: an extended header of 30 bytes whose data is the base header (next size 3), then
  // two of 3 bytes (the last one's next size 30). The chain of every base header joins the one
  // all blocks make together, which runs to the end of the file.
  std::string block;
  block += '\x7f';
  block += base;
  PutLe(&block, 3, 2);
  block += "\x7f";
  PutLe(&block, 3, 2);
  block += "\x7f";
  PutLe(&block, 1 + base.size() + 2, 2);
  std::string out;
  out.reserve(size + block.size());
  while (out.size() < size) out += block;
  out.resize(size);
  return out;
}

}  // namespace tarvo::lzh::testing
