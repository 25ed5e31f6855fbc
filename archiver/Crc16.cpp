#include "archiver/Crc16.h"

#include <array>

namespace tarvo::lzh {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    table[i] = static_cast<uint16_t>(r);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t Crc16(const void* data, size_t n, uint16_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  unsigned r = crc;
  for (size_t i = 0; i < n; ++i) r = kTable[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return static_cast<uint16_t>(r);
}

}  // namespace tarvo::lzh
