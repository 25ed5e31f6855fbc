#include "archiver/LzhHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The wide loops against the byte table: every length around the 16- and 8-byte steps, every start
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

// Counts the bytes a search reads, whatever it reads them for.
class CountingSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    ++reads;
    const size_t got = MemorySource::ReadAt(offset, out, n);
    bytes += got;
    return got;
  }
  uint64_t reads = 0;
  uint64_t bytes = 0;
};

// A file of overlapping headers whose extended headers run on to its end: checking every one in
// full would make a read for every few bytes of the rest of the file for each header start, about
// 10^10 reads for 4 MiB. The search reads a bounded multiple of the file, whatever its size, and an
// archive after a program is still found behind a few such candidates.
TEST(LzhHeaderTest, SearchCostIsLinearInTheFileSize) {
  for (const size_t size : {size_t{256} << 10, size_t{1} << 20, size_t{4} << 20}) {
    SCOPED_TRACE(size);
    const std::string crafted = testing::OverlappingHeaders(size);
    CountingSource source(crafted.data(), crafted.size());
    EXPECT_FALSE(FindArchiveStart(source));
    EXPECT_LE(source.bytes, 4 * size + (size_t{2} << 20));
    // Each read costs besides its bytes, so a chain of tiny headers is bounded as well.
    EXPECT_LE(source.reads, (3 * size + (size_t{2} << 20)) / 64);
  }
  const std::string archive = MakeArchive({TestMember{.name = "a.txt", .data = "data"}}, 2);
  const std::string sfx =
      "MZ" + testing::OverlappingHeaders(36 * 8) + std::string(70000, '\0') + archive;
  MemorySource source(sfx.data(), sfx.size());
  EXPECT_EQ(FindArchiveStart(source), std::optional<uint64_t>(sfx.size() - archive.size()));
}

// Extended headers as other archivers write them: a type byte and its data.
struct Ext {
  uint8_t type;
  std::string data;
};

void PutLe16(std::string* s, size_t at, size_t v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Extended headers, each followed by the size of the next (0 after the last).
std::string ChainExtended(const std::vector<Ext>& exts) {
  std::string out;
  for (size_t i = 0; i < exts.size(); ++i) {
    out += static_cast<char>(exts[i].type);
    out += exts[i].data;
    out += "..";
    PutLe16(&out, out.size() - 2, i + 1 < exts.size() ? exts[i + 1].data.size() + 3 : 0);
  }
  return out;
}

// A level-1 member without data: `base_name` in the base header, `exts` after it.
std::string Level1Member(const std::string& method, const std::string& base_name,
                         const std::vector<Ext>& exts) {
  std::string h(22, '\0');
  h.replace(2, 5, method);
  h[19] = 0x20;
  h[20] = 1;
  h[21] = static_cast<char>(base_name.size());
  h += base_name;
  h += std::string(2, '\0') + "U" + std::string(2, '\0');  // data CRC, OS id, next size
  h[0] = static_cast<char>(h.size() - 2);
  PutLe16(&h, h.size() - 2, exts.empty() ? 0 : exts[0].data.size() + 3);
  const std::string chain = ChainExtended(exts);
  PutLe16(&h, 7, chain.size());  // the packed size counts the extended headers
  unsigned sum = 0;
  for (size_t i = 2; i < h.size(); ++i) sum += static_cast<uint8_t>(h[i]);
  h[1] = static_cast<char>(sum);
  return h + chain;
}

// A level-2 member without data, with a header CRC (extended header 0x00) before `exts`.
std::string Level2Member(const std::string& method, std::vector<Ext> exts) {
  exts.insert(exts.begin(), Ext{0x00, std::string(2, '\0')});
  std::string h(26, '\0');
  h.replace(2, 5, method);
  h[20] = 2;
  h[23] = 'U';
  PutLe16(&h, 24, exts[0].data.size() + 3);
  h += ChainExtended(exts);
  PutLe16(&h, 0, h.size());
  PutLe16(&h, 27, Crc16(h.data(), h.size()));  // the data of the first extended header
  return h;
}

// How the parts of a name are joined: the folder of extended header 0x02 (0xFF between folders),
// then the file name of the base header or of extended header 0x01, the later of each kind winning.
TEST(LzhHeaderTest, JoinsTheNameFromItsParts) {
  const std::string ff = "\xFF";
  struct Case {
    const char* what;
    std::string bytes;
    std::string name;
  };
  const Case cases[] = {
      {"level 2: folder and file", Level2Member("-lh0-", {{0x02, "a" + ff + "b"}, {0x01, "c.txt"}}),
       "a/b/c.txt"},
      {"level 2: file before folder",
       Level2Member("-lh0-", {{0x01, "c.txt"}, {0x02, "a" + ff + "b"}}), "a/b/c.txt"},
      {"level 2: folder ending in a separator",
       Level2Member("-lh0-", {{0x02, "a" + ff}, {0x01, "c.txt"}}), "a/c.txt"},
      {"level 2: a folder member", Level2Member("-lhd-", {{0x02, "a" + ff + "b" + ff}}), "a/b/"},
      {"level 2: the later file name wins",
       Level2Member("-lh0-", {{0x01, "old.txt"}, {0x01, "new.txt"}}), "new.txt"},
      {"level 2: an empty folder part adds nothing",
       Level2Member("-lh0-", {{0x02, "gone"}, {0x02, ""}, {0x01, "c.txt"}}), "c.txt"},
      {"level 1: base name in a folder", Level1Member("-lh0-", "base.txt", {{0x02, "d"}}),
       "d/base.txt"},
      {"level 1: extended name replaces the base name",
       Level1Member("-lh0-", "base.txt", {{0x01, "long name.txt"}, {0x02, "d1" + ff + "d2"}}),
       "d1/d2/long name.txt"},
      {"level 1: a long name past the base header",
       Level1Member("-lh0-", "", {{0x01, std::string(300, 'n')}}), std::string(300, 'n')},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto h = Parse(c.bytes + std::string(1, '\0'), &error);
    ASSERT_TRUE(h) << c.what << ": " << error;
    EXPECT_EQ(h->name, c.name) << c.what;
    EXPECT_EQ(h->header_size, c.bytes.size()) << c.what;
    EXPECT_EQ(h->packed_size, 0u) << c.what;
    if (h->level == 2) {
      EXPECT_TRUE(h->has_header_crc) << c.what;
    }
  }
}

// The stubs read names into fixed buffers: a name longer than the buffer comes out cut, with its
// whole length reported, whichever part (folder, file, level-0 name) the cut falls in.
TEST(LzhHeaderTest, TheCoreCutsANameToTheCallersBuffer) {
  const std::string ff = "\xFF";
  const std::string members[] = {
      Level2Member("-lh0-", {{0x02, "folder" + ff + "sub"}, {0x01, "file.txt"}}),
      Level1Member("-lh0-", "base.txt", {{0x02, "folder" + ff + "sub"}}),
      MakeMember(TestMember{.name = "dir\\\x83\x5C\\file.txt", .data = ""}, 0),
  };
  std::vector<uint8_t> scratch(kHeaderScratchSize);
  for (const std::string& bytes : members) {
    std::string error;
    const auto whole = Parse(bytes, &error);
    ASSERT_TRUE(whole) << error;
    MemorySource source(bytes.data(), bytes.size());
    HeaderFields fields;
    const char* reason = nullptr;
    ASSERT_EQ(ParseHeader(source, 0, scratch.data(), &fields, &reason), HeaderStatus::kHeader);
    EXPECT_EQ(reason, nullptr);
    EXPECT_EQ(fields.name_size, whole->name.size());
    for (size_t capacity = 0; capacity <= whole->name.size() + 2; ++capacity) {
      std::string out(capacity + 4, '#');
      ASSERT_TRUE(CopyHeaderName(source, fields, scratch.data(), out.data(), capacity));
      const size_t written = std::min(capacity, whole->name.size());
      EXPECT_EQ(out.substr(0, written), whole->name.substr(0, written)) << capacity;
      EXPECT_EQ(out.substr(written), std::string(out.size() - written, '#')) << capacity;
    }
  }
}

// A source that fails after a number of reads, as a file whose disk goes away does.
class FailingSource : public ByteSource {
 public:
  FailingSource(const std::string& bytes, int good_reads)
      : inner_(bytes.data(), bytes.size()), good_reads_(good_reads) {}
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    if (good_reads_-- > 0) return inner_.ReadAt(offset, out, n);
    failed_ = true;
    return 0;
  }
  uint64_t Size() const override { return inner_.Size(); }
  bool failed() const override { return failed_; }

 private:
  MemorySource inner_;
  int good_reads_;
  bool failed_ = false;
};

// A read error is never taken for the end of the archive, at any read of a header, the name's
// parts that the level-1 extended headers hold (read again for the name) included.
TEST(LzhHeaderTest, AReadErrorIsNoEndOfArchive) {
  const std::string bytes = Level1Member("-lh0-", "base.txt", {{0x01, "x.txt"}, {0x02, "d"}});
  int reads = 0;
  for (;; ++reads) {
    FailingSource source(bytes, reads);
    std::string error;
    if (ReadHeader(source, 0, &error)) break;
    EXPECT_FALSE(error.empty()) << reads;
  }
  // The first bytes, the base header, two extended headers, the two name parts.
  EXPECT_EQ(reads, 6);
}

TEST(LzhHeaderTest, DosTimeRoundTrip) {
  const uint32_t dos =
      (uint32_t{2010 - 1980} << 25) | (7u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 10u;
  EXPECT_EQ(UnixTimeToDos(DosTimeToUnix(dos)), dos);
}

}  // namespace
}  // namespace tarvo::lzh
