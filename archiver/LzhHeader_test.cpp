#include "archiver/LzhHeader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archiver/Crc16.h"
#include "archiver/testing/TestArchives.h"

namespace tarvo::lzh {
namespace {

using testing::MakeArchive;
using testing::MakeMember;
using testing::TestMember;

std::optional<MemberHeader> Parse(const std::string& bytes, std::string* error,
                                  uint64_t offset = 0) {
  MemorySource source(bytes.data(), bytes.size());
  return ReadHeader(source, offset, error);
}

TEST(Crc16Test, KnownValueAndContinuation) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc16(text.data(), text.size()), 0xBB3D);
  const uint16_t first = Crc16(text.data(), 4);
  EXPECT_EQ(Crc16(text.data() + 4, 5, first), 0xBB3D);
  EXPECT_EQ(Crc16(nullptr, 0), 0);
  EXPECT_EQ(Crc16Bytewise(text.data(), text.size()), 0xBB3D);
}

// The 8-byte loop against the byte table: every length around the 8-byte steps, every start
// alignment, and a running sum carried in from earlier data.
TEST(Crc16Test, SlicedSumEqualsTheByteTableSumAtEveryLengthAndAlignment) {
  std::mt19937 rng(1234);
  std::vector<uint8_t> buf(4096 + 16);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  for (size_t align = 0; align < 8; ++align) {
    for (size_t n = 0; n <= 80; ++n) {
      const uint8_t* p = buf.data() + align;
      const uint16_t seed = static_cast<uint16_t>(rng());
      ASSERT_EQ(Crc16(p, n), Crc16Bytewise(p, n)) << "align " << align << " n " << n;
      ASSERT_EQ(Crc16(p, n, seed), Crc16Bytewise(p, n, seed)) << "align " << align << " n " << n;
    }
    const uint8_t* p = buf.data() + align;
    EXPECT_EQ(Crc16(p, 4096), Crc16Bytewise(p, 4096));
    // Cut anywhere, continued sums equal one sum over the whole.
    const size_t cut = 1 + rng() % 4000;
    EXPECT_EQ(Crc16(p + cut, 4096 - cut, Crc16(p, cut)), Crc16Bytewise(p, 4096));
  }
}

TEST(LzhHeaderTest, ReadsEachLevel) {
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    const TestMember m{.name = "dir\\file.txt", .data = "hello"};
    const std::string bytes = MakeArchive({m}, level);
    std::string error;
    const auto h = Parse(bytes, &error);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->level, level);
    EXPECT_EQ(h->method, "-lh0-");
    EXPECT_EQ(h->packed_size, 5u);
    EXPECT_EQ(h->original_size, 5u);
    EXPECT_TRUE(h->has_crc);
    EXPECT_EQ(h->crc, Crc16("hello", 5));
    EXPECT_EQ(h->data_offset, h->header_size);
    EXPECT_EQ(bytes.substr(h->data_offset, 5), "hello");
    // Level 0 separates folders with '\'; the other levels store names as given.
    EXPECT_EQ(h->name, level == 0 ? "dir/file.txt" : "dir\\file.txt");
    if (level == 2) {
      EXPECT_TRUE(h->has_header_crc);
      EXPECT_EQ(h->unix_time, 1000000000);
      EXPECT_EQ(h->os_id, 'U');
    } else {
      EXPECT_TRUE(h->has_dos_time);
      EXPECT_EQ(h->dos_time >> 25, 2001u - 1980u);
    }
    // The end byte follows the data.
    const auto end = Parse(bytes, &error, h->data_offset + h->packed_size);
    EXPECT_FALSE(end);
    EXPECT_TRUE(error.empty()) << error;
  }
}

TEST(LzhHeaderTest, ShiftJisSecondByteIsNoSeparatorAtLevel0) {
  // 0x83 0x5C is one Shift-JIS character whose second byte equals '\'.
  const std::string name = std::string("a\\\x83\x5C.txt");
  const std::string bytes = MakeArchive({TestMember{.name = name, .data = "x"}}, 0);
  std::string error;
  const auto h = Parse(bytes, &error);
  ASSERT_TRUE(h) << error;
  EXPECT_EQ(h->name, std::string("a/\x83\x5C.txt"));
}

TEST(LzhHeaderTest, EndOfArchiveIsNotAnError) {
  std::string error = "stale";
  EXPECT_FALSE(Parse(std::string(1, '\0'), &error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(Parse(std::string(), &error));
  EXPECT_TRUE(error.empty());
}

// Each damaged header must be refused with a reason; none may be read as the end or as a member.
TEST(LzhHeaderTest, RejectsDamagedHeaders) {
  const TestMember m{.name = "file.txt", .data = "hello"};
  const std::string l0 = MakeMember(m, 0);
  const std::string l1 = MakeMember(m, 1);
  const std::string l2 = MakeMember(m, 2);
  auto with = [](std::string s, size_t pos, char value) {
    s[pos] = value;
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"level-0 checksum", with(l0, 1, static_cast<char>(l0[1] + 1))},
      {"level-0 name longer than the header", with(with(l0, 21, 60), 1, 0)},
      {"level-1 checksum", with(l1, 1, static_cast<char>(l1[1] + 1))},
      {"level-1 extended header of size 1",
       [&] {
         std::string s = l1;
         const size_t base = static_cast<uint8_t>(s[0]) + 2;
         s[base - 2] = 1;  // sum changes with it
         unsigned sum = 0;
         for (size_t i = 2; i < base; ++i) sum += static_cast<uint8_t>(s[i]);
         s[1] = static_cast<char>(sum);
         return s;
       }()},
      {"level-1 extended headers larger than the packed size",
       [&] {
         std::string s = l1;
         s[7] = 2;  // packed size 2 cannot hold the extended header
         s[8] = s[9] = s[10] = 0;
         unsigned sum = 0;
         for (size_t i = 2; i < static_cast<uint8_t>(s[0]) + 2u; ++i)
           sum += static_cast<uint8_t>(s[i]);
         s[1] = static_cast<char>(sum);
         return s;
       }()},
      {"level-2 header CRC", with(l2, 10, static_cast<char>(l2[10] ^ 0x40))},
      {"level-2 size below the base header", with(with(l2, 0, 20), 1, 0)},
      {"level-2 size beyond the data", with(with(l2, 0, static_cast<char>(0xFF)), 1, 0x7F)},
      {"level-2 extended header past the header", with(l2, 24, static_cast<char>(0xF0))},
      {"level 3", with(l2, 20, 3)},
      {"not a header", "garbage that is long enough to be read as a header"},
      {"truncated base header", l2.substr(0, 15)},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(LzhHeaderTest, EveryTruncationIsRefused) {
  for (int level : {0, 1, 2}) {
    const std::string member = MakeMember(TestMember{.name = "name.txt", .data = "abc"}, level);
    std::string error;
    const auto whole = Parse(member, &error);
    ASSERT_TRUE(whole) << error;
    for (size_t n = 1; n < whole->header_size; ++n) {
      EXPECT_FALSE(Parse(member.substr(0, n), &error)) << level << " " << n;
    }
  }
}

TEST(LzhHeaderTest, FindsTheArchiveAfterAProgram) {
  const std::string archive = MakeArchive({TestMember{.name = "a.txt", .data = "data"}}, 2);
  // A stub that mentions a method id and holds a header-like fragment must not fool the search.
  std::string stub = "MZ" + std::string(3000, '\x90') + "xx-lh5-garbage" + std::string(50, '\0');
  const std::string sfx = stub + archive;
  MemorySource source(sfx.data(), sfx.size());
  const auto start = FindArchiveStart(source);
  ASSERT_TRUE(start);
  EXPECT_EQ(*start, stub.size());
  MemorySource plain(archive.data(), archive.size());
  EXPECT_EQ(FindArchiveStart(plain), std::optional<uint64_t>(0));
  const std::string none = stub + stub;
  MemorySource nothing(none.data(), none.size());
  EXPECT_FALSE(FindArchiveStart(nothing));
  // Beyond the scan limit the archive is not looked for.
  EXPECT_FALSE(FindArchiveStart(source, 1000));
}

TEST(LzhHeaderTest, DosTimeRoundTrip) {
  const uint32_t dos =
      (uint32_t{2010 - 1980} << 25) | (7u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 10u;
  EXPECT_EQ(UnixTimeToDos(DosTimeToUnix(dos)), dos);
}

}  // namespace
}  // namespace tarvo::lzh
