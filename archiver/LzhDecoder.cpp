#include "archiver/LzhDecoder.h"

#include <bit>
#include <cstring>

namespace tarvo::lzh {
namespace {

constexpr int kMinMatch = 3;
constexpr int kLiteralCountBits = 9;
constexpr int kPreCountBits = 5;
// Zero bytes past the packed data that the bit buffer may take in while looking ahead; more means
// the stream claims bits it does not have.
constexpr uint64_t kMaxLookahead = 8;

inline uint64_t ByteSwapToBigEndian(uint64_t v) {
  static_assert(std::endian::native == std::endian::little, "the wide refill reads little-endian");
  return __builtin_bswap64(v);
}

}  // namespace

int LzhDecoder::WindowBitsOf(const char* m) {
  if (m[0] != '-' || m[1] != 'l' || m[2] != 'h' || m[4] != '-') return 0;
  switch (m[3]) {
    case '5':
      return kLh5WindowBits;
    case '6':
      return kLh6WindowBits;
    case '7':
      return kLh7WindowBits;
    default:
      return 0;
  }
}

bool LzhDecoder::Fail(const char* reason) {
  if (!error_) error_ = reason;
  return false;
}

void LzhDecoder::Refill() {
  // Wide path: as many whole bytes as fit (1 to 7), from one 8-byte big-endian load.
  if (bit_count_ < 56 && in_len_ - in_pos_ >= 8) {
    uint64_t v;
    std::memcpy(&v, in_buf_ + in_pos_, 8);
    v = ByteSwapToBigEndian(v);
    const int bytes = (63 - bit_count_) >> 3;
    bit_buffer_ = (bit_buffer_ << (bytes * 8)) | (v >> (64 - bytes * 8));
    bit_count_ += bytes * 8;
    in_pos_ += static_cast<size_t>(bytes);
    return;
  }
  while (bit_count_ <= 56) {
    uint8_t byte = 0;
    if (in_pos_ < in_len_) {
      byte = in_buf_[in_pos_++];
    } else if (input_left_ > 0) {
      const size_t want =
          input_left_ < sizeof in_buf_ ? static_cast<size_t>(input_left_) : sizeof in_buf_;
      in_len_ = input_->Read(in_buf_, want);
      in_pos_ = 0;
      if (in_len_ == 0) {
        // The source ended before the packed size: treat the rest as missing.
        input_left_ = 0;
        Fail("truncated data");
        ++pad_bytes_;
      } else {
        input_left_ -= in_len_;
        byte = in_buf_[in_pos_++];
        if (in_len_ - in_pos_ >= 8) {
          bit_buffer_ = (bit_buffer_ << 8) | byte;
          bit_count_ += 8;
          Refill();
          return;
        }
      }
    } else {
      ++pad_bytes_;
    }
    bit_buffer_ = (bit_buffer_ << 8) | byte;
    bit_count_ += 8;
  }
}

void LzhDecoder::SetSingle(Code& code, int symbol) {
  code.single = symbol;
}

bool LzhDecoder::BuildCode(Code& code, const uint8_t* lengths, int n) {
  code.single = -1;
  std::memset(code.count, 0, sizeof code.count);
  for (int i = 0; i < n; ++i) {
    if (lengths[i] > kMaxCodeLength) return Fail("code length over 16");
    ++code.count[lengths[i]];
  }
  code.count[0] = 0;
  // A prefix code that is complete: every bit string leads to exactly one symbol.
  uint32_t kraft = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) kraft += uint32_t{code.count[len]} << (16 - len);
  if (kraft != (1u << 16))
    return Fail(kraft > (1u << 16) ? "oversubscribed code" : "incomplete code");

  uint32_t next = 0;
  uint16_t index = 0;
  uint32_t next_code[kMaxCodeLength + 1];
  uint16_t next_index[kMaxCodeLength + 1];
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    code.first_code[len] = next;
    code.first_index[len] = index;
    next_code[len] = next;
    next_index[len] = index;
    index = static_cast<uint16_t>(index + code.count[len]);
    next = (next + code.count[len]) << 1;
  }
  // The code is complete, so every table entry is either filled by a short code or is the
  // prefix of longer codes (marked 0): no clearing of the whole table is needed.
  for (int sym = 0; sym < n; ++sym) {
    const int len = lengths[sym];
    if (len == 0) continue;
    code.symbols[next_index[len]++] = static_cast<uint16_t>(sym);
    const uint32_t c = next_code[len]++;
    if (len <= code.fast_bits) {
      const int shift = code.fast_bits - len;
      const uint16_t entry = static_cast<uint16_t>((sym << 5) | len);
      for (uint32_t k = 0; k < (1u << shift); ++k) code.fast[(c << shift) | k] = entry;
    } else {
      code.fast[c >> (len - code.fast_bits)] = 0;
    }
  }
  return true;
}

int LzhDecoder::DecodeSymbol(const Code& code) {
  if (code.single >= 0) return code.single;
  const uint32_t v = Peek(kMaxCodeLength);
  const uint16_t entry = code.fast[v >> (kMaxCodeLength - code.fast_bits)];
  if (entry != 0) {
    Skip(entry & 31);
    return entry >> 5;
  }
  for (int len = code.fast_bits + 1; len <= kMaxCodeLength; ++len) {
    const uint32_t c = v >> (kMaxCodeLength - len);
    const uint32_t offset = c - code.first_code[len];
    if (offset < code.count[len]) {
      Skip(len);
      return code.symbols[code.first_index[len] + offset];
    }
  }
  return -1;  // unreachable for a complete code
}

bool LzhDecoder::ReadBitLengths(Code& code, uint8_t* lengths, int alphabet, int count_bits,
                                int special) {
  const int n = static_cast<int>(Bits(count_bits));
  if (n == 0) {
    const int symbol = static_cast<int>(Bits(count_bits));
    if (symbol >= alphabet) return Fail("single symbol out of range");
    std::memset(lengths, 0, static_cast<size_t>(alphabet));
    SetSingle(code, symbol);
    return true;
  }
  if (n > alphabet) return Fail("too many code lengths");
  int i = 0;
  while (i < n) {
    int len = static_cast<int>(Bits(3));
    if (len == 7) {
      while (Bits(1) == 1) {
        if (++len > kMaxCodeLength) return Fail("code length over 16");
      }
    }
    lengths[i++] = static_cast<uint8_t>(len);
    if (i == special) {
      const int zeros = static_cast<int>(Bits(2));
      if (i + zeros > n) return Fail("zero run beyond the code lengths");
      for (int k = 0; k < zeros; ++k) lengths[i++] = 0;
    }
  }
  std::memset(lengths + n, 0, static_cast<size_t>(alphabet - n));
  return BuildCode(code, lengths, alphabet);
}

bool LzhDecoder::ReadLiteralLengths() {
  const int n = static_cast<int>(Bits(kLiteralCountBits));
  if (n == 0) {
    const int symbol = static_cast<int>(Bits(kLiteralCountBits));
    if (symbol >= kLiteralSymbols) return Fail("single symbol out of range");
    std::memset(literal_lengths_, 0, sizeof literal_lengths_);
    SetSingle(literal_code_, symbol);
    return true;
  }
  if (n > kLiteralSymbols) return Fail("too many code lengths");
  int i = 0;
  while (i < n) {
    const int c = DecodeSymbol(pre_code_);
    if (c < 0) return Fail("bad code");
    if (c <= 2) {
      int zeros = 1;
      if (c == 1) zeros = static_cast<int>(Bits(4)) + 3;
      if (c == 2) zeros = static_cast<int>(Bits(9)) + 20;
      if (i + zeros > n) return Fail("zero run beyond the code lengths");
      std::memset(literal_lengths_ + i, 0, static_cast<size_t>(zeros));
      i += zeros;
    } else {
      literal_lengths_[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  std::memset(literal_lengths_ + n, 0, static_cast<size_t>(kLiteralSymbols - n));
  return BuildCode(literal_code_, literal_lengths_, kLiteralSymbols);
}

bool LzhDecoder::ReadBlockHeader() {
  return ReadBitLengths(pre_code_, pre_lengths_, kPreSymbols, kPreCountBits, 3) &&
         ReadLiteralLengths() &&
         ReadBitLengths(position_code_, position_lengths_, position_symbols_, position_count_bits_,
                        -1);
}

bool LzhDecoder::Flush() {
  if (window_pos_ == 0) return true;
  if (!output_->Write(window_, window_pos_)) return Fail("output failed");
  window_pos_ = 0;
  return true;
}

bool LzhDecoder::CopyMatch(size_t distance, uint32_t length) {
  uint8_t* const dst = window_ + window_pos_;
  if (window_pos_ >= distance && window_pos_ + length <= kWindowSize) {
    // Neither end wraps. The ring is twice the longest distance, so writing up to 8 bytes past
    // the match (over data older than any distance reaches) is harmless; the slack after the
    // ring's end takes the overshoot there.
    const uint8_t* src = dst - distance;
    if (distance >= length) {
      std::memcpy(dst, src, length);
    } else if (distance >= 8) {
      // Overlapping: each 8-byte step reads only bytes written before it.
      for (uint32_t i = 0; i < length; i += 8) {
        uint64_t v;
        std::memcpy(&v, src + i, 8);
        std::memcpy(dst + i, &v, 8);
      }
    } else if (distance == 1) {
      std::memset(dst, *src, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
    }
    window_pos_ += length;
    return window_pos_ != kWindowSize || Flush();
  }
  // At the ring's ends: one byte at a time, flushing when the ring is full.
  size_t from = (window_pos_ - distance) & (kWindowSize - 1);
  for (uint32_t i = 0; i < length; ++i) {
    window_[window_pos_++] = window_[from];
    from = (from + 1) & (kWindowSize - 1);
    if (window_pos_ == kWindowSize && !Flush()) return false;
  }
  return true;
}

void LzhDecoder::Start(int window_bits, DecoderInput& input, uint64_t packed_size,
                       DecoderOutput& output) {
  input_ = &input;
  output_ = &output;
  input_left_ = packed_size;
  pad_bytes_ = 0;
  bit_buffer_ = 0;
  bit_count_ = 0;
  in_pos_ = in_len_ = 0;
  error_ = nullptr;
  window_pos_ = 0;
  position_symbols_ = window_bits + 1;
  // Small alphabets get small direct tables: they are rebuilt for every block, and a member
  // of a few hundred bytes would otherwise spend more on the tables than on its data.
  literal_code_.fast_bits = Code::kFastBits;
  position_code_.fast_bits = 8;
  pre_code_.fast_bits = 7;
  // The stream stores how many position lengths follow in 4 bits for -lh5-'s 14 position codes
  // and in 5 bits for the 16 or 17 of the larger windows.
  position_count_bits_ = window_bits == kLh5WindowBits ? 4 : 5;
}

bool LzhDecoder::DecodeBlock(uint32_t symbols, uint64_t original_size, uint64_t max_distance,
                             uint64_t* produced_so_far) {
  // The count lives in a local for the length of the block, where it stays in a register.
  uint64_t produced = *produced_so_far;
  for (uint32_t k = 0; k < symbols; ++k) {
    if (pad_bytes_ > kMaxLookahead || error_) return Fail("truncated data");
    if (produced >= original_size) return Fail("data beyond the original size");
    const int c = DecodeSymbol(literal_code_);
    if (c < 256) {
      if (c < 0) return Fail("bad code");
      window_[window_pos_++] = static_cast<uint8_t>(c);
      ++produced;
      if (window_pos_ == kWindowSize && !Flush()) return false;
      continue;
    }
    const uint32_t length = static_cast<uint32_t>(c) - 256 + kMinMatch;
    // Position code p carries the top bit of a p-bit distance; the bits below follow plainly.
    const int p = DecodeSymbol(position_code_);
    if (p < 0) return Fail("bad code");
    const uint64_t distance =
        (p <= 1 ? static_cast<uint64_t>(p) : (uint64_t{1} << (p - 1)) | Bits(p - 1)) + 1;
    if (distance > produced || distance > max_distance) {
      return Fail("reference before the start of the data");
    }
    if (length > original_size - produced) return Fail("match beyond the original size");
    if (!CopyMatch(static_cast<size_t>(distance), length)) return false;
    produced += length;
  }
  *produced_so_far = produced;
  return true;
}

bool LzhDecoder::CheckEnd(uint64_t packed_size) {
  // Everything pulled in beyond what the codes used must be the final byte's zero padding.
  const uint64_t fed_bits = (packed_size - input_left_ + pad_bytes_) * 8;
  const uint64_t used_bits = fed_bits - static_cast<uint64_t>(bit_count_);
  if (input_left_ != 0 || used_bits > packed_size * 8) return Fail("truncated data");
  const uint64_t unused = packed_size * 8 - used_bits;
  if (unused >= 8) return Fail("data after the end of the stream");
  if (unused > 0 && Peek(static_cast<int>(unused)) != 0) return Fail("non-zero padding bits");
  return true;
}

bool LzhDecoder::Decode(int window_bits, DecoderInput& input, uint64_t packed_size,
                        uint64_t original_size, DecoderOutput& output, const char** error) {
  Start(window_bits, input, packed_size, output);
  *error = nullptr;
  if (window_bits != kLh5WindowBits && window_bits != kLh6WindowBits &&
      window_bits != kLh7WindowBits) {
    *error = "unsupported method";
    return false;
  }
  if (original_size == 0 && packed_size == 0) return true;

  // Blocks until the data is complete; the last block must end exactly where the data does.
  uint64_t produced = 0;
  const uint64_t max_distance = uint64_t{1} << window_bits;
  bool ok = true;
  while (ok && produced < original_size) {
    const uint32_t symbols = Bits(16);
    ok = symbols != 0 ? ReadBlockHeader() : Fail("empty block");
    ok = ok && DecodeBlock(symbols, original_size, max_distance, &produced);
  }
  ok = ok && Flush() && !error_ && CheckEnd(packed_size);
  *error = ok ? nullptr : (error_ ? error_ : "bad data");
  return ok;
}

}  // namespace tarvo::lzh
