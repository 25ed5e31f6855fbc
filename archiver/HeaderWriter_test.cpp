// Headers of levels 0, 1 and 2 as our own header reader sees them: every field comes back, and the
// level-2 rules (header CRC, no total size ending in a 0x00 byte) hold for every name length.
#include "archiver/HeaderWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "archiver/ByteSource.h"
#include "archiver/LzhHeader.h"

namespace tarvo::lzh {
namespace {

// Every field gets a value unlike its default, so a dropped or swapped field shows as a mismatch;
// attribute 0x21 differs from the 0x20 that levels 1 and 2 write in the base header, so it can
// only come back through extended header 0x40.
NewHeader Sample() {
  NewHeader h;
  h.method = "-lh5-";
  h.packed_size = 1234;
  h.original_size = 56789;
  h.unix_time = 1700000000;
  h.dos_time = (uint32_t{2023 - 1980} << 25) | (11u << 21) | (14u << 16) | (22u << 11) | (13u << 5);
  h.attribute = 0x21;
  h.keep_attribute = true;
  h.crc = 0xBEEF;
  h.name = "SYSTEM.DAT";
  h.unix_mode = 0100444;
  return h;
}

// Parses `header` followed by its packed bytes (zeros) and the end of the archive.
std::optional<MemberHeader> Parse(const std::string& header, uint64_t packed, std::string* error) {
  // The zero bytes let the reader step over the packed data, and the final 0x00 is the
  // end-of-archive byte the reader expects after it.
  std::string archive = header + std::string(static_cast<size_t>(packed), '\0') + '\0';
  MemorySource source(archive.data(), archive.size());
  return ReadHeader(source, 0, error);
}

TEST(HeaderWriter, EveryLevelReadsBackWithItsFields) {
  for (int level = 0; level <= 2; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const NewHeader h = Sample();
    const auto header = BuildHeader(h, level);
    ASSERT_TRUE(header.has_value());
    std::string error;
    const auto m = Parse(*header, h.packed_size, &error);
    ASSERT_TRUE(m.has_value()) << error;
    EXPECT_EQ(m->level, level);
    EXPECT_EQ(m->method, "-lh5-");
    EXPECT_EQ(m->packed_size, h.packed_size);
    EXPECT_EQ(m->original_size, h.original_size);
    EXPECT_EQ(m->name, "SYSTEM.DAT");
    EXPECT_EQ(m->crc, 0xBEEF);
    EXPECT_EQ(m->attribute, 0x21);
    // The reader's header size must equal the bytes written, or it would look for the packed data
    // at the wrong offset.
    EXPECT_EQ(m->header_size, header->size());
    if (level == 2) {
      EXPECT_EQ(m->unix_time, h.unix_time);
      EXPECT_TRUE(m->has_header_crc);
    } else {
      EXPECT_EQ(m->dos_time, h.dos_time);
    }
    if (level > 0) {
      EXPECT_EQ(m->os_id, 'U');
      ASSERT_TRUE(m->unix_mode.has_value());
      EXPECT_EQ(*m->unix_mode, 0100444);
    }
  }
}

// Writing a placeholder and patching it later relies on this: b changes the method, both sizes and
// the CRC, yet every level must give the same length.
TEST(HeaderWriter, LengthDoesNotDependOnSizesCrcOrMethod) {
  for (int level = 0; level <= 2; ++level) {
    NewHeader a = Sample();
    NewHeader b = Sample();
    b.method = "-lh0-";
    b.packed_size = 0xFFFFFFF0;
    b.original_size = 0;
    b.crc = 0;
    EXPECT_EQ(BuildHeader(a, level)->size(), BuildHeader(b, level)->size()) << level;
  }
}

// With extended headers 0x40 and 0x50 the level-2 total is 44 + n bytes, so n = 212 gives 256;
// without 0x40 it is 39 + n, so n = 217 gives 256. Running n from 1 to 600 in both cases covers
// these padded headers and others.
TEST(HeaderWriter, Level2SizeNeverEndsInAZeroByteAndItsCrcHolds) {
  for (const bool attributes : {false, true}) {
    for (size_t n = 1; n <= 600; ++n) {
      NewHeader h = Sample();
      h.keep_attribute = attributes;
      h.name = std::string(n, 'n');
      const auto header = BuildHeader(h, 2);
      ASSERT_TRUE(header.has_value());
      const size_t total = static_cast<uint8_t>((*header)[0]) |
                           (static_cast<size_t>(static_cast<uint8_t>((*header)[1])) << 8);
      ASSERT_EQ(total, header->size());
      ASSERT_NE(total & 0xFF, 0u) << "name length " << n;
      std::string error;
      const auto m = Parse(*header, h.packed_size, &error);
      ASSERT_TRUE(m.has_value()) << "name length " << n << ": " << error;
      ASSERT_TRUE(m->has_header_crc);
      ASSERT_EQ(m->name, h.name);
    }
  }
}

TEST(HeaderWriter, Level1CountsItsExtendedHeadersInThePackedSize) {
  NewHeader h = Sample();
  const auto header = BuildHeader(h, 1);
  // At level 1 the first byte is the base header size minus 2, so size - base - 2 is the length of
  // the extended headers; only the packed size's low two bytes (offsets 7 and 8) are compared,
  // since 1234 plus those few bytes fits in them.
  const uint8_t base = static_cast<uint8_t>((*header)[0]);
  const uint32_t stored = static_cast<uint8_t>((*header)[7]) |
                          (static_cast<uint32_t>(static_cast<uint8_t>((*header)[8])) << 8);
  EXPECT_EQ(stored, h.packed_size + (header->size() - base - 2));
}

TEST(HeaderWriter, LongNamesAtLevel1GoIntoAnExtendedHeader) {
  NewHeader h = Sample();
  // At 304 bytes the name is over 230, so the base name is left empty and the name travels in
  // extended header 0x01.
  h.name = std::string(300, 'L') + ".txt";
  std::string error;
  const auto m = Parse(*BuildHeader(h, 1), h.packed_size, &error);
  ASSERT_TRUE(m.has_value()) << error;
  EXPECT_EQ(m->name, h.name);
}

TEST(HeaderWriter, RefusesWhatTheFieldsCannotHold) {
  NewHeader h = Sample();
  // Level 0 stores size - 2 in one byte, and that is 22 + name length, so 233 is the longest name
  // that fits in 255.
  h.name = std::string(234, 'x');
  EXPECT_FALSE(BuildHeader(h, 0).has_value());
  h.name = std::string(233, 'x');
  EXPECT_TRUE(BuildHeader(h, 0).has_value());
  h = Sample();
  // One past the largest value the 32-bit size fields hold.
  h.original_size = 0x100000000ull;
  EXPECT_FALSE(BuildHeader(h, 2).has_value());
  h = Sample();
  h.name.clear();
  EXPECT_FALSE(BuildHeader(h, 2).has_value());
  EXPECT_FALSE(BuildHeader(Sample(), 3).has_value());
}

}  // namespace
}  // namespace tarvo::lzh
