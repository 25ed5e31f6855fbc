// The -lh5- packer: every stream it makes decodes to the input with our decoder and with the
// independent readers, whatever the data, the block size and how the input is cut into pieces.
#include "archiver/LzhEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/Crc16.h"
#include "archiver/HeaderWriter.h"
#include "archiver/LzhDecoder.h"
#include "archiver/LzhEncoderInternal.h"
#include "archiver/testing/ExternalReaders.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

std::string Pack(const std::string& data, const LzhEncoder::Params& params = {},
                 size_t piece = 1 << 20) {
  std::string packed;
  LzhEncoder encoder(
      [&](const uint8_t* d, size_t n) {
        packed.append(reinterpret_cast<const char*>(d), n);
        return true;
      },
      params);
  for (size_t i = 0; i < data.size(); i += piece) {
    EXPECT_TRUE(encoder.Write(reinterpret_cast<const uint8_t*>(data.data()) + i,
                              std::min(piece, data.size() - i)));
  }
  EXPECT_TRUE(encoder.Finish());
  EXPECT_EQ(encoder.packed_size(), packed.size());
  return packed;
}

class StringInput : public DecoderInput {
 public:
  explicit StringInput(const std::string& s) : s_(s) {}
  size_t Read(uint8_t* out, size_t n) override {
    n = std::min(n, s_.size() - at_);
    std::copy_n(s_.data() + at_, n, out);
    at_ += n;
    return n;
  }

 private:
  const std::string& s_;
  size_t at_ = 0;
};

class StringOutput : public DecoderOutput {
 public:
  bool Write(const uint8_t* d, size_t n) override {
    s.append(reinterpret_cast<const char*>(d), n);
    return true;
  }
  std::string s;
};

// Our decoder's view of a packed stream; the error text when it refuses it.
std::string Unpack(const std::string& packed, size_t original_size, std::string* error) {
  StringInput in(packed);
  StringOutput out;
  LzhDecoder decoder;
  const char* reason = nullptr;
  if (!decoder.Decode(LzhDecoder::kLh5WindowBits, in, packed.size(), original_size, out, &reason)) {
    *error = reason ? reason : "failed";
  }
  return out.s;
}

// A one-member -lh5- archive of `packed` in a file, so the independent readers can see the stream
// even where the archiver would store the data instead.
std::string WriteLh5Archive(const tarvo::testing::TempDir& dir, const std::string& name,
                            const std::string& data, const std::string& packed) {
  NewHeader h;
  h.method = "-lh5-";
  h.packed_size = packed.size();
  h.original_size = data.size();
  h.unix_time = 1700000000;
  h.crc = Crc16(data.data(), data.size());
  h.name = name;
  const auto header = BuildHeader(h, 2);
  EXPECT_TRUE(header.has_value());
  dir.WriteFile(name, data);
  return dir.WriteFile(name + ".lzh", *header + packed + std::string(1, '\0'));
}

std::string Random(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() % alphabet);
  return s;
}

std::string Text(size_t n) {
  static const char* const kWords[] = {"backup ", "archive ", "the ",  "folder ", "of ",
                                       "LZH ",    "window\n", "file ", "copy ",   "a "};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) s += kWords[rng() % 10];
  s.resize(n);
  return s;
}

// Random 3-byte words from a small set, each followed by a random byte: many 3-byte repeats,
// few 4-byte ones.
std::string ThreeByteWords(size_t n) {
  std::mt19937 rng(17);
  std::string words[8];
  for (auto& w : words) {
    for (int k = 0; k < 3; ++k) w += static_cast<char>(rng());
  }
  std::string s;
  while (s.size() < n) s += words[rng() % 8] + static_cast<char>(rng());
  s.resize(n);
  return s;
}

struct Case {
  const char* label;
  std::string data;
  int block_codes;  // codes per block; small ones force many blocks and one-symbol trees
};

// Stretches of few and of many distinct bytes, in turn, of uneven lengths.
std::string Mixed() {
  std::string data;
  for (uint32_t i = 0; i < 16; ++i) {
    data += Random(700 + 900 * (i % 5), 20 + i, i % 2 == 0 ? 8 : 256);
  }
  return data;
}

std::vector<Case> Cases() {
  return {
      {"one_byte", "x", 65535},
      {"two_same_bytes", "aa", 65535},
      {"short_text", "abracadabra abracadabra", 65535},
      {"window_minus_one", Text(8191), 65535},
      {"window", Text(8192), 65535},
      {"window_plus_one", Text(8193), 65535},
      {"two_windows_plus_one", Text(16385), 65535},
      {"text_400k", Text(400000), 65535},
      {"random_block_minus_one", Random(65534, 1), 65535},
      {"random_block", Random(65535, 2), 65535},
      {"random_block_plus_one", Random(65536, 3), 65535},
      {"random_two_blocks_plus_one", Random(131071, 4), 65535},
      {"zeros_multi_block", std::string(3000000, '\0'), 65535},
      {"small_alphabet", Random(300000, 5, 4), 65535},
      {"one_code_blocks", "abcdefgh", 1},
      {"two_code_blocks", "aabbccdd" + Text(100), 2},
      {"odd_blocks", Text(5000) + Random(3000, 6), 7},
      {"long_matches_small_blocks", std::string(5000, 'z') + Text(3000), 3},
      // Repeats at the window's distance, just past it, and with 256-byte matches running across
      // the end of the priced parse's first stretch of positions.
      {"repeat_at_window_distance", Random(8192, 12) + Random(8192, 12), 65535},
      {"repeat_past_window_distance", Random(8193, 13) + Random(8193, 13), 65535},
      {"long_matches_across_stretch_end", Random(8100, 14) + Random(8100, 14), 65535},
      // Matches of exactly three bytes (the near table; the chains hash four), also as the
      // last bytes of the data, where a 4-byte hash reads past the end.
      {"three_byte_words", ThreeByteWords(30000), 65535},
      {"three_byte_match_at_the_end", Text(1000) + "xyz" + Random(40, 13) + "xyz", 65535},
      // Noise long enough for the lazy parse to skip positions, then data that packs.
      {"noise_then_text", Random(50000, 14) + Text(20000), 65535},
      // Statistics that change every few thousand codes: the priced parse ends blocks a few
      // steps back from the newest code, also next to the block's code limit.
      {"kinds_change_within_a_few_steps", Mixed(), 65535},
      {"kinds_change_near_the_block_limit", Mixed(), 2500},
  };
}

class EncoderRoundTrip : public ::testing::TestWithParam<Case> {};

// Both parses, the lazy default and the priced one.
constexpr bool kParses[] = {false, true};

TEST_P(EncoderRoundTrip, OurDecoderGetsTheInputBack) {
  const Case& c = GetParam();
  for (bool priced : kParses) {
    LzhEncoder::Params params;
    params.max_block_codes = c.block_codes;
    params.priced_parse = priced;
    const std::string packed = Pack(c.data, params);
    std::string error;
    EXPECT_EQ(Unpack(packed, c.data.size(), &error), c.data) << "priced " << priced << error;
    EXPECT_EQ(error, "") << "priced " << priced;
  }
}

TEST_P(EncoderRoundTrip, TheOutputDoesNotDependOnHowTheInputIsCut) {
  const Case& c = GetParam();
  for (bool priced : kParses) {
    LzhEncoder::Params params;
    params.max_block_codes = c.block_codes;
    params.priced_parse = priced;
    const std::string whole = Pack(c.data, params);
    EXPECT_EQ(Pack(c.data, params, 1), whole) << "priced " << priced;
    EXPECT_EQ(Pack(c.data, params, 4093), whole) << "priced " << priced;
  }
}

TEST_P(EncoderRoundTrip, IndependentReadersAcceptTheStream) {
  const Case& c = GetParam();
  for (bool priced : kParses) {
    LzhEncoder::Params params;
    params.max_block_codes = c.block_codes;
    params.priced_parse = priced;
    tarvo::testing::TempDir dir;
    const std::string source = dir.Join(std::string(c.label) + ".bin");
    const std::string archive =
        WriteLh5Archive(dir, std::string(c.label) + ".bin", c.data, Pack(c.data, params));
    std::vector<std::string> missing;
    std::vector<testing::ExpectedMember> members{{std::string(c.label) + ".bin", source}};
    std::string failures = testing::CheckWithExternalReaders(archive, members, &missing);
    // bsdtar refuses a stream in which no block has a real literal tree (only streams of a few
    // equal bytes, which the archiver always stores as -lh0-); the other readers take it.
    const std::string all_single = "bsdtar xf failed";
    if (c.data.size() <= 3 || c.block_codes == 1) {
      if (failures.rfind(all_single, 0) == 0) failures.clear();
    }
    EXPECT_EQ(failures, "") << "priced " << priced;
    if (missing.size() == 3) GTEST_SKIP() << "no independent LZH reader on this system";
  }
}

INSTANTIATE_TEST_SUITE_P(Data, EncoderRoundTrip, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Encoders run one after the other share their tables (a finished one leaves them to the next
// without clearing): a member packs the same whatever was packed before it, also when that was
// the same data, longer than the input buffer, or many small members.
TEST(LzhEncoder, OutputDoesNotDependOnTheMembersPackedBefore) {
  const std::string small = Text(3000);
  const std::string large = Random(5000, 41) + Text(600000) + Random(5000, 41);
  for (const std::string* data : {&small, &large}) {
    const std::string alone = Pack(*data);
    EXPECT_EQ(Pack(*data), alone);
    EXPECT_EQ(Pack(large), Pack(large));
    EXPECT_EQ(Pack(*data), alone);
    for (int i = 0; i < 300; ++i) Pack(Text(100 + i * 7));
    EXPECT_EQ(Pack(*data), alone);
  }
}

// Each encoder numbers its table entries past everything the one before left, and the numbers
// start again (the tables cleared) once they reach their limit: about 65,500 members of one byte
// get there. Members packed across that point must come out as they do alone.
TEST(LzhEncoder, OutputStaysTheSameWhenTheTableNumbersStartAgain) {
  const std::string data = Text(3000);
  const std::string alone = Pack(data);
  const std::string byte = Text(1);
  const std::string byte_alone = Pack(byte);
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(Pack(byte), byte_alone) << round << " " << i;
    EXPECT_EQ(Pack(data), alone) << round;
  }
}

TEST(LzhEncoder, PacksTextWellAndStaysNearTheInputSizeOnNoise) {
  const std::string text = Text(200000);
  EXPECT_LT(Pack(text).size(), text.size() / 4);
  const std::string noise = Random(200000, 9);
  EXPECT_LT(Pack(noise).size(), noise.size() + noise.size() / 50);
}

// The probe judges the first kProbeBytes: noise is flagged soon after them, without packing the
// whole input; data that packs even a little is never flagged.
TEST(LzhEncoder, ProbeGivesUpOnNoiseEarlyButNotOnDataThatPacks) {
  struct Case {
    const char* what;
    std::string data;
    bool incompressible;
  };
  const std::vector<Case> cases = {
      {"noise", Random(4 << 20, 21), true},
      {"text", Text(1 << 20), false},
      {"200 of 256 byte values (packs to about 96 %)", Random(1 << 20, 22, 200), false},
      {"text, then noise", Text(200000) + Random(1 << 20, 23), false},
  };
  for (const Case& c : cases) {
    for (bool priced : kParses) {
      LzhEncoder::Params params;
      params.priced_parse = priced;
      uint64_t packed = 0;
      LzhEncoder encoder(
          [&](const uint8_t*, size_t n) {
            packed += n;
            return true;
          },
          params);
      const auto* p = reinterpret_cast<const uint8_t*>(c.data.data());
      size_t fed = 0;
      while (fed < c.data.size() && !encoder.incompressible()) {
        const size_t n = std::min<size_t>(64 * 1024, c.data.size() - fed);
        ASSERT_TRUE(encoder.Write(p + fed, n));
        fed += n;
      }
      EXPECT_EQ(encoder.incompressible(), c.incompressible) << c.what << ", priced " << priced;
      if (c.incompressible) {
        // Given up soon after the probe's bytes, long before the end.
        EXPECT_LE(fed, 256u * 1024) << c.what << ", priced " << priced;
        EXPECT_LT(packed, 256u * 1024) << c.what << ", priced " << priced;
      } else {
        EXPECT_TRUE(encoder.Finish());
        EXPECT_LT(packed, c.data.size()) << c.what << ", priced " << priced;
      }
    }
  }
}

// The match finders reach back exactly the window: a repeat at 8192 bytes packs to about one
// copy, one at 8193 bytes cannot be matched.
TEST(LzhEncoder, MatchesReachTheWholeWindowAndNoFurther) {
  for (bool priced : kParses) {
    LzhEncoder::Params params;
    params.priced_parse = priced;
    const std::string reach = Random(8192, 31);
    EXPECT_LT(Pack(reach + reach, params).size(), reach.size() + reach.size() / 20)
        << "priced " << priced;
    const std::string beyond = Random(8193, 32);
    EXPECT_GT(Pack(beyond + beyond, params).size(), 2 * beyond.size() - beyond.size() / 20)
        << "priced " << priced;
  }
}

// The priced parse exists to be smaller: on text it must beat the lazy parse clearly.
TEST(LzhEncoder, PricedParseIsSmallerThanTheLazyOneOnText) {
  const std::string text = Text(400000);
  LzhEncoder::Params priced;
  priced.priced_parse = true;
  const size_t lazy_size = Pack(text).size();
  EXPECT_LT(Pack(text, priced).size(), lazy_size - lazy_size / 100);
}

// Where literals cost nearly 8 bits (machine code, packed data), a 3-byte repeat pays even from
// thousands of bytes back, and once a block has shown that, the lazy parse takes such matches.
// Here 3-byte words from a set of 512 recur every 2 KiB or so between random bytes: coding them
// as matches makes the data clearly smaller than the same data with every word made fresh
// (taking 3-byte matches only from the nearest 256 bytes gains about 3 %).
TEST(LzhEncoder, TakesFarThreeByteMatchesWhereLiteralsAreDear) {
  const std::string words = Random(3 * 512, 41);
  const std::string fresh_words = Random(3 * 60000, 42);
  const std::string gaps = Random(60000, 43);
  std::mt19937 rng(44);
  std::string repeating, fresh;
  for (size_t i = 0; i < 60000; ++i) {
    repeating += gaps[i] + words.substr(3 * (rng() % 512), 3);
    fresh += gaps[i] + fresh_words.substr(3 * i, 3);
  }
  const std::string packed = Pack(repeating);
  EXPECT_LT(packed.size(), Pack(fresh).size() * 93 / 100);
  std::string error;
  EXPECT_EQ(Unpack(packed, repeating.size(), &error), repeating) << error;
}

// After a long stretch without matches the lazy parse searches only every few positions, but
// a repeat of that stretch is still found, whatever its offset against the skipping stride.
TEST(LzhEncoder, FindsARepeatOfNoiseItSkippedThrough) {
  const std::string noise = Random(60000, 31);
  for (size_t len : {2000u, 2001u, 2003u, 2007u}) {
    const std::string x = Random(len, 32);
    const std::string repeated = noise + x + x;
    const std::string packed = Pack(repeated);
    // The second copy costs a few matches, not its bytes.
    EXPECT_LT(packed.size() + len - 100, Pack(noise + x + Random(len, 33)).size()) << len;
    std::string error;
    EXPECT_EQ(Unpack(packed, repeated.size(), &error), repeated) << len << " " << error;
  }
}

// Matches of random lengths from random distances, one after the other: blocks of 65535 codes of
// about 22 bits each, so a block's output is several times the output buffer.
std::string DearMatches(size_t n) {
  std::mt19937 rng(21);
  std::string s = Random(8192, 22);
  while (s.size() < n) {
    const size_t len = 10 + rng() % 180;
    const size_t distance = len + rng() % (8000 - len);
    s += s.substr(s.size() - distance, len);
  }
  return s;
}

TEST(LzhEncoder, ReportsASinkFailure) {
  // The second: the sink fails while the first block is written, which goes on to its end
  // (without overrunning the output buffer).
  const std::string inputs[] = {Random(300000, 11), DearMatches(4000000)};
  for (const std::string& data : inputs) {
    for (const bool priced : kParses) {
      LzhEncoder::Params params;
      params.priced_parse = priced;
      int calls = 0;
      LzhEncoder encoder(
          [&calls](const uint8_t*, size_t) {
            ++calls;
            return false;
          },
          params);
      encoder.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
      EXPECT_FALSE(encoder.Finish());
      EXPECT_EQ(calls, 1) << "priced " << priced;
    }
  }
}

uint64_t KraftSum(const uint8_t* len, int n) {
  uint64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    if (len[i]) sum += 1ull << (16 - len[i]);
  }
  return sum;
}

TEST(MakeCodeLengths, GivesCompleteCodesOfAtMost16BitsEvenForSkewedCounts) {
  // Fibonacci counts make an unlimited Huffman code as deep as the alphabet is long.
  std::vector<uint32_t> fib(40);
  fib[0] = fib[1] = 1;
  for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
  struct Shape {
    const char* label;
    std::vector<uint32_t> freq;
  };
  std::vector<uint32_t> sparse(510, 0);
  sparse[3] = 5;
  sparse[509] = 1;
  const std::vector<Shape> shapes = {
      {"fibonacci", fib},
      {"uniform", std::vector<uint32_t>(510, 3)},
      {"two_symbols", sparse},
      {"steep",
       [] {
         std::vector<uint32_t> f(19);
         for (int i = 0; i < 19; ++i) f[i] = 1u << i;
         return f;
       }()},
  };
  for (const auto& s : shapes) {
    std::vector<uint8_t> len(s.freq.size());
    const int used =
        MakeCodeLengths(s.freq.data(), static_cast<int>(s.freq.size()), 16, len.data());
    EXPECT_EQ(KraftSum(len.data(), static_cast<int>(len.size())), 1ull << 16) << s.label;
    EXPECT_LE(*std::max_element(len.begin(), len.end()), 16) << s.label;
    int nonzero = 0;
    for (size_t i = 0; i < len.size(); ++i) {
      EXPECT_EQ(len[i] != 0, s.freq[i] != 0) << s.label << " symbol " << i;
      nonzero += len[i] != 0;
    }
    EXPECT_EQ(used, nonzero) << s.label;
  }
}

TEST(MakeCodeLengths, AmongEqualCountsTheLowerSymbolsGetTheLongerCodes) {
  // Few symbols and many (two ways of sorting them), with counts of one byte and of two.
  for (const uint32_t count : {1u, 1000u}) {
    const uint32_t three[] = {count, count, count};
    uint8_t len3[3];
    MakeCodeLengths(three, 3, 16, len3);
    EXPECT_EQ(std::vector<uint8_t>(len3, len3 + 3), (std::vector<uint8_t>{2, 2, 1})) << count;
    // 40 equal counts: 16 codes of 6 bits and 24 of 5.
    const std::vector<uint32_t> forty(40, count);
    uint8_t len40[40];
    MakeCodeLengths(forty.data(), 40, 16, len40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(len40[i], i < 16 ? 6 : 5) << count << " symbol " << i;
  }
}

TEST(MakeCanonicalCodes, ShorterCodesFirstAndAscendingSymbolsWithinALength) {
  const uint8_t len[] = {3, 3, 3, 3, 3, 2, 4, 4};
  uint16_t code[8];
  MakeCanonicalCodes(len, 8, code);
  const uint16_t expected[] = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(code[i], expected[i]) << "symbol " << i;
}

// One block written by the encoder's tree writer for a chosen set of codes, with the data those
// codes decode to.
struct TreeCase {
  std::string label;
  std::string data;
  std::string packed;
  uint64_t written_bits = 0;  // the block's bits before the padding
  uint64_t counted_bits = 0;  // ExactBlockBits plus the position bits after position codes
};

// The codes: `count[s]` of each literal/length symbol s, literals first (so every match has data
// behind it), then the matches, whose distances cycle through the bit lengths in `position_bits`
// (each the nearest distance of its bit length, or the farthest the data allows so far).
TreeCase WriteTreeCase(const std::string& label, const std::vector<uint32_t>& count,
                       const std::vector<int>& position_bits) {
  TreeCase t;
  t.label = label;
  std::vector<uint16_t> syms, positions;
  std::vector<uint32_t> left(count);
  for (bool more = true; more;) {  // literals in turns, so runs of one byte are short
    more = false;
    for (int s = 0; s < 256; ++s) {
      if (left[s] == 0) continue;
      --left[s];
      syms.push_back(static_cast<uint16_t>(s));
      positions.push_back(0);
      t.data += static_cast<char>(s);
      more = true;
    }
  }
  size_t next_bits = 0;
  for (int s = 256; s < 510; ++s) {
    for (uint32_t k = 0; k < count[s]; ++k) {
      const int want = position_bits[next_bits++ % position_bits.size()];
      uint32_t position = want <= 1 ? static_cast<uint32_t>(want) : 1u << (want - 1);
      position = std::min<uint32_t>(position, static_cast<uint32_t>(t.data.size() - 1));
      syms.push_back(static_cast<uint16_t>(s));
      positions.push_back(static_cast<uint16_t>(position));
      for (int i = 0; i < s - 253; ++i) t.data += t.data[t.data.size() - 1 - position];
    }
  }
  uint32_t c_freq[510] = {}, p_freq[14] = {};
  uint64_t position_extra = 0;
  for (size_t i = 0; i < syms.size(); ++i) {
    ++c_freq[syms[i]];
    if (syms[i] < 256) continue;
    const int b = BitLength(positions[i]);
    ++p_freq[b];
    if (b > 1) position_extra += static_cast<uint64_t>(b - 1);
  }
  uint64_t acc = 0;
  int acc_bits = 0;
  auto put = [&](int n, uint32_t value) {
    t.written_bits += static_cast<uint64_t>(n);
    for (int i = n - 1; i >= 0; --i) {
      acc = (acc << 1) | ((value >> i) & 1);
      if (++acc_bits == 8) {
        t.packed += static_cast<char>(acc);
        acc = 0;
        acc_bits = 0;
      }
    }
  };
  uint8_t c_len[510], p_len[14];
  uint16_t c_code[510], p_code[14];
  put(16, static_cast<uint32_t>(syms.size()));
  PutTrees(c_freq, p_freq, c_len, c_code, p_len, p_code, put);
  for (size_t i = 0; i < syms.size(); ++i) {
    put(c_len[syms[i]], c_code[syms[i]]);
    if (syms[i] < 256) continue;
    const int b = BitLength(positions[i]);
    put(p_len[b], p_code[b]);
    if (b > 1) put(b - 1, positions[i] & ((1u << (b - 1)) - 1));
  }
  const uint64_t bits = t.written_bits;
  if (acc_bits != 0) put(8 - acc_bits, 0);
  t.written_bits = bits;
  t.counted_bits = ExactBlockBits(c_freq, p_freq) + position_extra;
  return t;
}

// Counts of 1 to 2^max_bits, spread over that range (so the code needs many lengths, up to the
// 16-bit limit where many symbols are in use), for the symbols in [from, to).
void SkewedCounts(std::vector<uint32_t>* count, int from, int to, uint32_t seed, int max_bits) {
  std::mt19937 rng(seed);
  for (int s = from; s < to; ++s) {
    (*count)[s] = 1 + rng() % (1u << (rng() % static_cast<uint32_t>(max_bits + 1)));
  }
}

std::vector<TreeCase> TreeCases() {
  std::vector<TreeCase> cases;
  const std::vector<int> near = {0, 1, 2, 3, 4, 5};
  const std::vector<int> all_bits = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // Zero lengths before the first symbol in use, between two in use and before the last one,
  // of every length that changes how a run is written, up to the longest the alphabet allows.
  for (int run : {1, 2, 3, 4, 17, 18, 19, 20, 21, 22, 37, 38, 39, 100, 255, 300, 400, 500, 504}) {
    std::vector<uint32_t> count(510, 0);
    const uint32_t seed = static_cast<uint32_t>(run);
    if (run < 250) {
      SkewedCounts(&count, run, run + 6, seed, 9);
      SkewedCounts(&count, 256, 264, seed + 1, 5);
      cases.push_back(WriteTreeCase("start_" + std::to_string(run), count, near));
    }
    std::fill(count.begin(), count.end(), 0);
    SkewedCounts(&count, 0, 4, seed + 2, 9);
    SkewedCounts(&count, 4 + run, std::min(510, 4 + run + 3), seed + 3, 3);
    cases.push_back(WriteTreeCase("middle_" + std::to_string(run), count, all_bits));
    if (run <= 248) {
      std::fill(count.begin(), count.end(), 0);
      SkewedCounts(&count, 0, 8, seed + 4, 9);
      SkewedCounts(&count, 256, 260, seed + 5, 5);
      count[508 - run] = 2;
      count[509] = 1;
      cases.push_back(WriteTreeCase("end_" + std::to_string(run), count, all_bits));
    }
  }
  // A single literal/length symbol is left out: one reader refuses a stream without a real
  // literal tree (the archiver stores such data).
  std::vector<uint32_t> count(510, 0);
  count['b'] = count['c'] = 40;
  cases.push_back(WriteTreeCase("two_equal_literals", count, near));
  count['b'] = count['c'] = 0;
  count[0] = count[1] = count[2] = count[3] = 40;  // no zero runs: a one-symbol pre-tree
  cases.push_back(WriteTreeCase("four_equal_literals_from_0", count, near));
  count[0] = count[1] = count[2] = count[3] = 0;
  count['b'] = count['c'] = count['d'] = count['e'] = 40;
  count[300] = 3;
  cases.push_back(WriteTreeCase("one_distance_length", count, {1}));  // a one-symbol position tree
  std::fill(count.begin(), count.end(), 0);
  SkewedCounts(&count, 0, 256, 99, 9);
  SkewedCounts(&count, 256, 510, 100, 3);
  cases.push_back(WriteTreeCase("all_510_in_use", count, all_bits));
  std::fill(count.begin(), count.end(), 1);
  cases.push_back(WriteTreeCase("all_510_once", count, all_bits));
  std::fill(count.begin(), count.end(), 0);
  for (int s = 0; s < 256; s += 2) count[s] = 1u << (s / 2 % 12);  // every other symbol, steep
  for (int s = 256; s < 510; s += 2) count[s] = 1;
  cases.push_back(WriteTreeCase("every_other_symbol_steep", count, all_bits));
  return cases;
}

// The tree writer picks among code lengths and writes runs of zero lengths in all their forms:
// every block it writes decodes, its size count matches what it writes, and the independent
// readers take it.
TEST(LzhEncoderTrees, EveryCodeLengthSetIsWrittenAsCountedAndReadBack) {
  tarvo::testing::TempDir dir;
  std::string archive_bytes;
  std::vector<testing::ExpectedMember> members;
  for (const TreeCase& c : TreeCases()) {
    EXPECT_EQ(c.written_bits, c.counted_bits) << c.label;
    std::string error;
    EXPECT_EQ(Unpack(c.packed, c.data.size(), &error), c.data) << c.label;
    EXPECT_EQ(error, "") << c.label;
    NewHeader h;
    h.method = "-lh5-";
    h.packed_size = c.packed.size();
    h.original_size = c.data.size();
    h.unix_time = 1700000000;
    h.crc = Crc16(c.data.data(), c.data.size());
    h.name = c.label + ".bin";
    const auto header = BuildHeader(h, 2);
    ASSERT_TRUE(header.has_value());
    archive_bytes += *header + c.packed;
    members.push_back({h.name, dir.WriteFile(h.name, c.data)});
  }
  const std::string archive = dir.WriteFile("trees.lzh", archive_bytes + std::string(1, '\0'));
  std::vector<std::string> missing;
  EXPECT_EQ(testing::CheckWithExternalReaders(archive, members, &missing), "");
  if (missing.size() == 3) GTEST_SKIP() << "no independent LZH reader on this system";
}

}  // namespace
}  // namespace tarvo::lzh
