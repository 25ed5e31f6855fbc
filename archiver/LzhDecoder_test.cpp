#include "archiver/LzhDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archiver/Crc16.h"
#include "archiver/tests/TestArchives.h"

namespace tarvo::lzh {
namespace {

using testing::BitWriter;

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

Result DecodeString(const std::string& packed, uint64_t original, int window_bits = 13,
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
  for (int bits : {13, 15, 16}) {
    BitWriter w;
    PutSingleSymbolBlock(w, 5, bits == 13 ? 4 : 5);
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
    const Result r = DecodeString(c.packed, c.original, 13, c.packed_size);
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
    const Result r = DecodeString(packed, 1000, 13 + 2 * (round % 2));
    if (r.ok) {
      EXPECT_EQ(r.out.size(), 1000u);
    }
  }
}

}  // namespace
}  // namespace tarvo::lzh
