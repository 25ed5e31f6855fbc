// Feeds arbitrary bytes to the decoder: the first byte picks the window and the original size,
// the rest is the packed stream. Output is checked against the size the decoder promised.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "archiver/LzhDecoder.h"

namespace {

class Input : public tarvo::lzh::DecoderInput {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(uint8_t* out, size_t n) override {
    if (n > size_ - pos_) n = size_ - pos_;
    for (size_t i = 0; i < n; ++i) out[i] = data_[pos_ + i];
    pos_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Output : public tarvo::lzh::DecoderOutput {
 public:
  bool Write(const uint8_t* data, size_t n) override {
    for (size_t i = 0; i < n; ++i) sum += data[i];
    total += n;
    return true;
  }
  uint64_t total = 0;
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const int kBits[] = {13, 15, 16, 13};
  const int bits = kBits[data[0] & 3];
  const uint64_t original = (uint64_t{data[1]} << 8 | data[2]) * ((data[0] >> 2) + 1);
  static auto* decoder = new tarvo::lzh::LzhDecoder();
  Input in(data + 3, size - 3);
  Output out;
  const char* error = nullptr;
  const bool ok = decoder->Decode(bits, in, size - 3, original, out, &error);
  if (ok && out.total != original) __builtin_trap();
  if (!ok && error == nullptr) __builtin_trap();
  return 0;
}
