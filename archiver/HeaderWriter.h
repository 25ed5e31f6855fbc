// Builds the member headers the archiver writes: levels 0, 1 and 2.
//
// A header's length depends only on the level, the name and which optional fields are present,
// never on the sizes, the CRC or the method, so the writer can put a placeholder first and patch
// the final header over it once the member's data is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvo::lzh {

struct NewHeader {
  std::string method = "-lh5-";  // five characters
  uint64_t packed_size = 0;      // the data only; level 1 adds its extended headers itself
  uint64_t original_size = 0;
  int64_t unix_time = 0;              // level 2 (UTC)
  uint32_t dos_time = 0;              // levels 0 and 1 (local time)
  uint8_t attribute = 0x20;           // MS-DOS attribute bits
  bool keep_attribute = false;        // levels 1 and 2: store `attribute` in extended header 0x40
  uint16_t crc = 0;                   // CRC-16 of the original data
  std::string name;                   // the stored name bytes, without a folder part
  uint8_t os_id = 'U';                // levels 1 and 2
  std::optional<uint16_t> unix_mode;  // levels 1 and 2: extended header 0x50
};

// The header of `level` (0, 1 or 2) for `h`; nullopt when a field does not fit: sizes of 4 GiB
// or more, a level-0 name over 233 bytes, an empty name, or a method that is not 5 characters.
std::optional<std::string> BuildHeader(const NewHeader& h, int level);

}  // namespace tarvo::lzh
