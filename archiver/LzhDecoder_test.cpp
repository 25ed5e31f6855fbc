#include "archiver/LzhDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archiver/Crc16.h"
#include "archiver/testing/TestArchives.h"

namespace tarvo::lzh {
namespace {

using testing::BitWriter;

constexpr int kLh5 = LzhDecoder::kLh5WindowBits;
constexpr int kLh6 = LzhDecoder::kLh6WindowBits;
constexpr int kLh7 = LzhDecoder::kLh7WindowBits;

class StringInput : public DecoderInput {
 public:
  explicit StringInput(std::string data) : data_(std::move(data)) {}
  size_t Read(uint8_t* out, size_t n) override {
    if (n > data_.size() - pos_) n = data_.size() - pos_;
    data_.copy(reinterpret_cast<char*>(out), n, pos_);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

class StringOutput : public DecoderOutput {
 public:
  bool Write(const uint8_t* data, size_t n) override {
    out.append(reinterpret_cast<const char*>(data), n);
    return true;
  }
  std::string out;
};

struct Result {
  bool ok;
  std::string out;
  std::string error;
};

Result DecodeString(const std::string& packed, uint64_t original, int window_bits = kLh5,
                    uint64_t packed_size = UINT64_MAX) {
  StringInput in(packed);
  StringOutput out;
  auto decoder = std::make_unique<LzhDecoder>();
  const char* error = nullptr;
  const bool ok =
      decoder->Decode(window_bits, in, packed_size == UINT64_MAX ? packed.size() : packed_size,
                      original, out, &error);
  return {ok, out.out, error ? error : ""};
}

// One block in which every tree has a single symbol, so codes take no bits: `count` times 'A'.
void PutSingleSymbolBlock(BitWriter& w, uint32_t count, int position_bits = 4) {
  w.Put(count, 16);
  w.Put(0, 5);  // pre-tree: one symbol
  w.Put(0, 5);
  w.Put(0, 9);  // literal tree: the one symbol 'A'
  w.Put('A', 9);
  w.Put(0, position_bits);  // position tree: one symbol
  w.Put(0, position_bits);
}

// A block whose literal tree holds 'A' (code 0) and the match of length 3 (code 1), with the
// pre-tree coding lengths through its symbols 2 (long zero run, code 0) and 3 (length 1, code 1)
// and one position symbol 0 (distance 1). `codes` are the bits of the block's codes.
void PutTwoSymbolBlock(BitWriter& w, uint32_t count, const std::string& codes) {
  w.Put(count, 16);
  w.Put(4, 5);  // pre-tree lengths: 0, 0, 1, then no extra zeros, then 1
  w.Put(0, 3);
  w.Put(0, 3);
  w.Put(1, 3);
  w.Put(0, 2);
  w.Put(1, 3);
  w.Put(257, 9);  // literal lengths for symbols 0..256
  w.Put(0, 1);    // 65 zeros
  w.Put(65 - 20, 9);
  w.Put(1, 1);  // 'A': length 1
  w.Put(0, 1);  // 190 zeros (66..255)
  w.Put(190 - 20, 9);
  w.Put(1, 1);  // symbol 256: length 1
  w.Put(0, 4);  // position tree: one symbol, 0
  w.Put(0, 4);
  for (char c : codes) w.Put(c == '1' ? 1 : 0, 1);
}

TEST(LzhDecoderTest, WindowBitsOfMethods) {
  EXPECT_EQ(LzhDecoder::WindowBitsOf("-lh5-"), 13);
  EXPECT_EQ(LzhDecoder::WindowBitsOf("-lh6-"), 15);
  EXPECT_EQ(LzhDecoder::WindowBitsOf("-lh7-"), 16);
  EXPECT_EQ(LzhDecoder::WindowBitsOf("-lh0-"), 0);
  EXPECT_EQ(LzhDecoder::WindowBitsOf("-lh1-"), 0);
  EXPECT_EQ(LzhDecoder::WindowBitsOf("-lzs-"), 0);
}

TEST(LzhDecoderTest, SingleSymbolTreesTakeNoCodeBits) {
  for (int bits : {kLh5, kLh6, kLh7}) {
    BitWriter w;
    PutSingleSymbolBlock(w, 5, bits == kLh5 ? 4 : 5);
    const Result r = DecodeString(w.Finish(), 5, bits);
    EXPECT_TRUE(r.ok) << bits << ": " << r.error;
    EXPECT_EQ(r.out, "AAAAA");
  }
}

TEST(LzhDecoderTest, LiteralThenMatchOfDistanceOne) {
  BitWriter w;
  PutTwoSymbolBlock(w, 2, "01");
  const Result r = DecodeString(w.Finish(), 4);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.out, "AAAA");
}

TEST(LzhDecoderTest, OutputLongerThanTheWindowRingStreamsThrough) {
  // 200000 bytes from blocks of 'A' crosses the 64 KiB ring several times.
  BitWriter w;
  PutSingleSymbolBlock(w, 65535);
  PutSingleSymbolBlock(w, 65535);
  PutSingleSymbolBlock(w, 65535);
  PutSingleSymbolBlock(w, 200000 - 3 * 65535);
  const Result r = DecodeString(w.Finish(), 200000);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.out, std::string(200000, 'A'));
}

// Each malformed stream must be refused, whatever it would have produced.
TEST(LzhDecoderTest, RejectsMalformedStreams) {
  struct Case {
    const char* what;
    std::string packed;
    uint64_t original;
    uint64_t packed_size = UINT64_MAX;
  };
  std::vector<Case> cases;
  {
    BitWriter w;
    w.Put(0, 16);
    cases.push_back({"block of zero codes", w.Finish() + std::string(8, '\0'), 1});
  }
  {
    BitWriter w;  // pre-tree lengths 1, 0, 0: half of the code space unused
    w.Put(1, 16);
    w.Put(3, 5);
    w.Put(1, 3);
    w.Put(0, 3);
    w.Put(0, 3);
    w.Put(0, 2);
    cases.push_back({"incomplete pre-tree", w.Finish() + std::string(8, '\0'), 1});
  }
  {
    BitWriter w;  // pre-tree lengths 1, 1, 1
    w.Put(1, 16);
    w.Put(3, 5);
    w.Put(1, 3);
    w.Put(1, 3);
    w.Put(1, 3);
    w.Put(0, 2);
    cases.push_back({"oversubscribed pre-tree", w.Finish() + std::string(8, '\0'), 1});
  }
  {
    BitWriter w;  // a pre-tree length of 17: 7 and ten more one-bits
    w.Put(1, 16);
    w.Put(1, 5);
    w.Put(7, 3);
    w.Put(0x3FF, 10);
    w.Put(0, 1);
    cases.push_back({"code length over 16", w.Finish() + std::string(8, '\0'), 1});
  }
  {
    BitWriter w;  // more pre-tree lengths than the alphabet has
    w.Put(1, 16);
    w.Put(20, 5);
    cases.push_back({"pre-tree count over 19", w.Finish() + std::string(8, '\0'), 1});
  }
  {
    BitWriter w;
    w.Put(1, 16);
    w.Put(0, 5);
    w.Put(0, 5);
    w.Put(0, 9);
    w.Put(510, 9);
    cases.push_back({"single literal symbol out of range", w.Finish() + std::string(8, '\0'), 1});
  }
  {
    BitWriter w;
    PutTwoSymbolBlock(w, 2, "10");
    cases.push_back({"match before the first byte", w.Finish(), 4});
  }
  {
    BitWriter w;
    PutTwoSymbolBlock(w, 2, "01");
    cases.push_back({"match beyond the original size", w.Finish(), 3});
  }
  {
    BitWriter w;
    PutSingleSymbolBlock(w, 5);
    cases.push_back({"block longer than the original size", w.Finish(), 4});
  }
  {
    BitWriter w;
    PutSingleSymbolBlock(w, 5);
    cases.push_back({"trailing byte", w.Finish() + std::string(1, '\0'), 5});
  }
  {
    BitWriter w;
    PutSingleSymbolBlock(w, 5);
    std::string packed = w.Finish();
    packed.back() = static_cast<char>(packed.back() | 1);
    cases.push_back({"non-zero padding", packed, 5});
  }
  {
    BitWriter w;
    PutSingleSymbolBlock(w, 5);
    std::string packed = w.Finish();
    packed.pop_back();
    cases.push_back({"truncated stream", packed, 5});
  }
  {
    BitWriter w;
    PutSingleSymbolBlock(w, 5);
    const std::string packed = w.Finish();
    // The packed size claims more bytes than the source holds.
    cases.push_back({"source shorter than the packed size", packed, 5, packed.size() + 10});
  }
  {
    BitWriter w;
    PutSingleSymbolBlock(w, 3);
    cases.push_back({"stream ends before the original size", w.Finish(), 10});
  }
  for (const Case& c : cases) {
    const Result r = DecodeString(c.packed, c.original, kLh5, c.packed_size);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
}

TEST(LzhDecoderTest, SurvivesRandomInput) {
  // Not a proof, only a smoke check that garbage is refused without a crash; the fuzzer goes
  // further.
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string packed(1 + round % 97, '\0');
    for (char& c : packed) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 24);
    }
    const Result r = DecodeString(packed, 1000, round % 2 == 0 ? kLh5 : kLh6);
    if (r.ok) {
      EXPECT_EQ(r.out.size(), 1000u);
    }
  }
}

// A literal (distance 0) or a match of `length` bytes from `distance` back.
struct Token {
  uint32_t length;
  uint32_t distance;
  uint8_t byte;
};

// The bytes the tokens stand for, copied one at a time: the reference the decoder's bulk copies
// must agree with.
std::string Expand(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      out += static_cast<char>(t.byte);
    } else {
      for (uint32_t i = 0; i < t.length; ++i) out += out[out.size() - t.distance];
    }
  }
  return out;
}

// Canonical codes for lengths, shorter codes first and ascending symbols within a length.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& len) {
  std::vector<uint32_t> code(len.size());
  uint32_t next = 0;
  for (int l = 1; l <= 16; ++l) {
    for (size_t s = 0; s < len.size(); ++s) {
      if (len[s] == l) code[s] = next++;
    }
    next <<= 1;
  }
  return code;
}

// A stream of the tokens with fixed trees in which every symbol has a code: the literal/length
// symbols 8 and 9 bits long, the positions 3 to 5 bits.
std::string EncodeTokens(const std::vector<Token>& tokens, int window_bits) {
  std::vector<int> c_len(510, 9);
  c_len[0] = c_len[1] = 8;  // 2 * 2^-8 + 508 * 2^-9 = 1
  const int np = window_bits + 1;
  std::vector<int> p_len(np, 4);
  if (np == 14) p_len[0] = p_len[1] = 3;    // 2 * 2^-3 + 12 * 2^-4 = 1
  if (np == 17) p_len[15] = p_len[16] = 5;  // 15 * 2^-4 + 2 * 2^-5 = 1
  const std::vector<uint32_t> c_code = CanonicalCodes(c_len);
  const std::vector<uint32_t> p_code = CanonicalCodes(p_len);
  const int p_count_bits = window_bits == kLh5 ? 4 : 5;
  BitWriter w;
  for (size_t at = 0; at < tokens.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, tokens.size() - at);
    w.Put(static_cast<uint32_t>(n), 16);
    // Pre-tree: symbols 10 (length 8, code 0) and 11 (length 9, code 1) of 1 bit each.
    w.Put(12, 5);
    for (int i = 0; i < 3; ++i) w.Put(0, 3);
    w.Put(3, 2);  // zeros for 3, 4, 5
    for (int i = 6; i < 10; ++i) w.Put(0, 3);
    w.Put(1, 3);
    w.Put(1, 3);
    w.Put(510, 9);
    for (int l : c_len) w.Put(l == 8 ? 0 : 1, 1);
    w.Put(static_cast<uint32_t>(np), p_count_bits);
    for (int l : p_len) w.Put(static_cast<uint32_t>(l), 3);
    for (size_t k = at; k < at + n; ++k) {
      const Token& t = tokens[k];
      if (t.distance == 0) {
        w.Put(c_code[t.byte], c_len[t.byte]);
        continue;
      }
      const int sym = static_cast<int>(t.length) + 253;
      w.Put(c_code[sym], c_len[sym]);
      const uint32_t p = t.distance - 1;
      int bits = 0;
      while ((p >> bits) != 0) ++bits;
      w.Put(p_code[bits], p_len[bits]);
      if (bits > 1) w.Put(p & ((1u << (bits - 1)) - 1), bits - 1);
    }
  }
  return w.Finish();
}

void AddLiterals(std::vector<Token>& tokens, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    tokens.push_back({1, 0, static_cast<uint8_t>(seed >> 24)});
  }
}

// Match copies of every kind (apart, overlapping by less than 8 bytes, by 8 or more, distance 1)
// placed where they cross the end of the decoder's output ring (128 KiB) and at the longest
// distance of each window; the output must equal the byte-by-byte copy.
TEST(LzhDecoderTest, MatchCopiesEqualByteCopiesAtTheRingEndAndWhenOverlapping) {
  struct Case {
    const char* what;
    int window_bits;
    size_t literals_before;                              // how far from the start the matches begin
    std::vector<std::pair<uint32_t, uint32_t>> matches;  // length, distance
  };
  const size_t ring = 128 * 1024;
  const std::vector<Case> cases = {
      {"distance 1", kLh5, 10, {{256, 1}, {3, 1}, {255, 1}}},
      {"overlap below 8", kLh5, 10, {{256, 2}, {100, 3}, {17, 5}, {64, 7}}},
      {"overlap of 8 or more", kLh5, 300, {{256, 8}, {256, 9}, {200, 31}, {256, 255}}},
      {"apart", kLh5, 9000, {{256, 256}, {256, 8192}, {3, 4000}, {100, 8000}}},
      {"crossing the ring end, apart", kLh7, ring - 100, {{256, 65536}, {256, 300}}},
      {"crossing the ring end, overlapping", kLh7, ring - 5, {{256, 9}, {256, 3}, {256, 1}}},
      {"just before the ring end", kLh7, ring - 256, {{256, 1000}, {256, 65536}}},
      {"longest distance after the ring wrapped",
       kLh7,
       2 * ring + 17,
       {{256, 65536}, {256, 65535}, {10, 65536}, {256, 8}}},
      {"-lh6- at its longest distance", kLh6, ring + 3, {{256, 32768}, {256, 32767}, {256, 4}}},
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens;
    AddLiterals(tokens, c.literals_before, 99);
    for (const auto& [length, distance] : c.matches) {
      tokens.push_back({length, distance, 0});
      AddLiterals(tokens, 1, length);
    }
    // Reach back over what the matches wrote: a clobbered byte would show up here.
    for (const auto& [length, distance] : c.matches) tokens.push_back({length, distance, 0});
    const std::string expected = Expand(tokens);
    const Result r =
        DecodeString(EncodeTokens(tokens, c.window_bits), expected.size(), c.window_bits);
    EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_TRUE(r.out == expected) << c.what;
  }
}

// Random tokens over several ring lengths, at every window size.
TEST(LzhDecoderTest, RandomMatchesDecodeAsByteCopies) {
  for (int window_bits : {kLh5, kLh6, kLh7}) {
    std::mt19937 rng(static_cast<uint32_t>(window_bits));
    std::vector<Token> tokens;
    size_t produced = 0;
    while (produced < 600000) {
      if (produced < 8 || rng() % 3 == 0) {
        tokens.push_back({1, 0, static_cast<uint8_t>(rng())});
        ++produced;
        continue;
      }
      const uint32_t reach =
          static_cast<uint32_t>(std::min<size_t>(produced, size_t{1} << window_bits));
      // Short distances often, so overlapping copies are common.
      const uint32_t distance =
          rng() % 4 == 0 ? 1 + rng() % std::min<uint32_t>(reach, 16) : 1 + rng() % reach;
      const uint32_t length = 3 + rng() % 254;
      tokens.push_back({length, distance, 0});
      produced += length;
    }
    const std::string expected = Expand(tokens);
    const Result r = DecodeString(EncodeTokens(tokens, window_bits), expected.size(), window_bits);
    EXPECT_TRUE(r.ok) << window_bits << ": " << r.error;
    EXPECT_TRUE(r.out == expected) << window_bits;
  }
}

}  // namespace
}  // namespace tarvo::lzh
