// CRC-16 of LZH archives: reflected polynomial 0xA001, initial value 0, no final XOR. Used for
// member data and for the level-2 header check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::lzh {

// Continues `crc` over `n` bytes; start with 0 for a fresh sum. Sixteen bytes a step through
// sixteen tables (slicing-by-16, then one 8-byte step; builds for size keep eight tables and the
// 8-byte step), the bytes before and after in the plain one-table loop.
uint16_t Crc16(const void* data, size_t n, uint16_t crc = 0);

// The same sum one byte a step through a single table: the reference Crc16 is checked against,
// and the baseline of the CRC benchmark.
uint16_t Crc16Bytewise(const void* data, size_t n, uint16_t crc = 0);

}  // namespace tarvo::lzh
