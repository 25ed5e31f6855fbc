// Round-trips arbitrary bytes through the -lh5- packer and our decoder: whatever the data and
// the encoder's settings, the stream must decode to exactly the bytes that went in.
//
// The first two bytes pick the settings: the parse (lazy or priced), a block limit (small ones
// force many blocks and their trees), the size of the pieces the data is fed in (the output
// must not depend on it, so the stream of one piece is compared too), and whether the data is
// repeated with changes every few bytes (matches of a chosen length) to reach far past the
// window and the encoder's buffer (slides). The rest is the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archiver/LzhDecoder.h"
#include "archiver/LzhEncoder.h"

namespace {

class Input : public tarvo::lzh::DecoderInput {
 public:
  explicit Input(const std::vector<uint8_t>& data) : data_(data) {}
  size_t Read(uint8_t* out, size_t n) override {
    n = std::min(n, data_.size() - pos_);
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_ = 0;
};

class Output : public tarvo::lzh::DecoderOutput {
 public:
  bool Write(const uint8_t* data, size_t n) override {
    bytes.insert(bytes.end(), data, data + n);
    return true;
  }
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Encode(const std::vector<uint8_t>& data,
                            const tarvo::lzh::LzhEncoder::Params& params, size_t piece) {
  std::vector<uint8_t> packed;
  tarvo::lzh::LzhEncoder encoder(
      [&](const uint8_t* p, size_t n) {
        packed.insert(packed.end(), p, p + n);
        return true;
      },
      params);
  for (size_t at = 0; at < data.size(); at += piece) {
    if (!encoder.Write(data.data() + at, std::min(piece, data.size() - at))) __builtin_trap();
  }
  if (!encoder.Finish()) __builtin_trap();
  if (encoder.packed_size() != packed.size()) __builtin_trap();
  return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const uint8_t knobs = data[1];
  std::vector<uint8_t> input(data + 2, data + size);
  tarvo::lzh::LzhEncoder::Params params;
  params.priced_parse = (mode & 1) != 0;
  static const int kBlockCodes[] = {65535, 1, 2, 100, 1024, 1025, 4096, 30000};
  params.max_block_codes = kBlockCodes[(mode >> 1) & 7];
  static const size_t kPieces[] = {1, 7, 4096, 65536, 1 << 20};
  const size_t piece = kPieces[((mode >> 4) & 7) % 5];

  // Repeated with changing bytes, so the copies match each other but not whole.
  if ((mode & 0x80) != 0 && !input.empty()) {
    // The lazy parse past the encoder's 256 KiB buffer, the priced one past the probe's 64 KiB;
    // less where every block is a few codes (each with its trees, which under the sanitizers
    // would take minutes).
    const size_t most = params.max_block_codes < 1024 ? 16 * 1024
                        : params.priced_parse         ? 80 * 1024
                                                      : 300 * 1024;
    const size_t target = std::min<size_t>(input.size() * (1 + (knobs & 63)) * 64, most);
    // Every `period`-th byte of each copy changes: matches of about that length, at distances
    // of whole copies.
    static const size_t kPeriods[] = {7, 13, 31, 97};
    const size_t period = kPeriods[knobs >> 6];
    const size_t one = input.size();
    for (size_t k = 1; input.size() < target; ++k) {
      for (size_t i = 0; i < one && input.size() < target; ++i) {
        input.push_back(static_cast<uint8_t>(input[i] + ((i + k) % period == 0 ? k : 0)));
      }
    }
  }
  const std::vector<uint8_t> packed = Encode(input, params, piece);
  if (piece != (1 << 20) && Encode(input, params, 1 << 20) != packed) __builtin_trap();

  static auto* decoder = new tarvo::lzh::LzhDecoder();
  Input in(packed);
  Output out;
  const char* error = nullptr;
  if (!decoder->Decode(13, in, packed.size(), input.size(), out, &error)) __builtin_trap();
  if (out.bytes != input) __builtin_trap();
  return 0;
}
