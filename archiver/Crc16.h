// CRC-16 of LZH archives: reflected polynomial 0xA001, initial value 0, no final XOR. Used for
// member data and for the level-2 header check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::lzh {

// Continues `crc` over `n` bytes; start with 0 for a fresh sum.
uint16_t Crc16(const void* data, size_t n, uint16_t crc = 0);

}  // namespace tarvo::lzh
