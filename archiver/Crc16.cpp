#include "archiver/Crc16.h"

#include <array>
#include <bit>
#include <cstring>

namespace tarvo::lzh {
namespace {

static_assert(std::endian::native == std::endian::little, "the wide loops read little-endian");

// Sixteen bytes a step through sixteen tables, except in builds for size: the self-extracting
// stubs compile this file with -Os and must stay small (lhasa looks for the archive only within
// a program's first 64 KiB), so they keep eight tables (4 KiB less) and the 8-byte step alone.
#ifdef __OPTIMIZE_SIZE__
constexpr int kSlices = 8;
#else
constexpr int kSlices = 16;
#endif

using Tables = std::array<std::array<uint16_t, 256>, kSlices>;

// tables[0] is the classic byte table. tables[k][b] is the CRC of byte b followed by k zero
// bytes, so the sum of sixteen (or eight) bytes is the XOR of as many independent look-ups.
constexpr Tables MakeTables() {
  Tables t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    t[0][i] = static_cast<uint16_t>(r);
  }
  for (int k = 1; k < kSlices; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned prev = t[k - 1][i];
      t[k][i] = static_cast<uint16_t>(t[0][prev & 0xFF] ^ (prev >> 8));
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

inline unsigned ByteStep(unsigned r, uint8_t byte) {
  return kTables[0][(r ^ byte) & 0xFF] ^ (r >> 8);
}

}  // namespace

uint16_t Crc16Bytewise(const void* data, size_t n, uint16_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  unsigned r = crc;
  for (size_t i = 0; i < n; ++i) r = ByteStep(r, p[i]);
  return static_cast<uint16_t>(r);
}

uint16_t Crc16(const void* data, size_t n, uint16_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  unsigned r = crc;
  // Bytes up to an 8-byte boundary one at a time, so the wide loads below are aligned.
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    r = ByteStep(r, *p++);
    --n;
  }
  // Sixteen bytes a step: one chain of look-ups per 16 bytes rather than per 8.
  if constexpr (kSlices == 16) {
    while (n >= 16) {
      uint64_t v, w;
      std::memcpy(&v, p, 8);
      std::memcpy(&w, p + 8, 8);
      const uint32_t a = static_cast<uint32_t>(v) ^ r;
      const uint32_t b = static_cast<uint32_t>(v >> 32);
      const uint32_t c = static_cast<uint32_t>(w);
      const uint32_t d = static_cast<uint32_t>(w >> 32);
      r = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^
          kTables[12][a >> 24] ^ kTables[11][b & 0xFF] ^ kTables[10][(b >> 8) & 0xFF] ^
          kTables[9][(b >> 16) & 0xFF] ^ kTables[8][b >> 24] ^ kTables[7][c & 0xFF] ^
          kTables[6][(c >> 8) & 0xFF] ^ kTables[5][(c >> 16) & 0xFF] ^ kTables[4][c >> 24] ^
          kTables[3][d & 0xFF] ^ kTables[2][(d >> 8) & 0xFF] ^ kTables[1][(d >> 16) & 0xFF] ^
          kTables[0][d >> 24];
      p += 16;
      n -= 16;
    }
  }
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // Little-endian value: the first byte is the lowest. The CRC folds into the first two.
    const uint32_t lo = static_cast<uint32_t>(v) ^ r;
    const uint32_t hi = static_cast<uint32_t>(v >> 32);
    r = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
        kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
        kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    r = ByteStep(r, *p++);
    --n;
  }
  return static_cast<uint16_t>(r);
}

}  // namespace tarvo::lzh
