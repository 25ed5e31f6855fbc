// The decoder of -lh5-, -lh6- and -lh7- data: one LZ77 + static-Huffman algorithm whose window
// (8, 32 or 64 KiB) and position alphabet are its only parameters. It streams: input is pulled in
// small pieces and output leaves in window-sized pieces, so memory is fixed (about 150 KiB)
// whatever the member size. It trusts nothing in the stream: malformed codes, references before the
// start, overruns and trailing garbage are errors, and no byte is read or written out of bounds.
//
// The decoder uses no allocation and no exceptions, so the self-extracting stubs link it as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::lzh {

class DecoderInput {
 public:
  virtual ~DecoderInput() = default;
  // Copies up to `n` bytes into `out`; fewer only at the end of the data or on an error.
  virtual size_t Read(uint8_t* out, size_t n) = 0;
};

class DecoderOutput {
 public:
  virtual ~DecoderOutput() = default;
  // Takes the next `n` decoded bytes; false stops the decoder, which then fails.
  virtual bool Write(const uint8_t* data, size_t n) = 0;
};

class LzhDecoder {
 public:
  // The window of each method, in bits: 8, 32 and 64 KiB.
  static constexpr int kLh5WindowBits = 13;
  static constexpr int kLh6WindowBits = 15;
  static constexpr int kLh7WindowBits = 16;

  // Window bits of a method: kLh5WindowBits for "-lh5-", kLh6WindowBits for "-lh6-",
  // kLh7WindowBits for "-lh7-"; 0 for any other.
  static int WindowBitsOf(const char* method5);

  // Leaves the window and tables uninitialized (they are filled before they are read), so
  // making a decoder per member, even with make_unique, clears nothing.
  LzhDecoder() {}
  LzhDecoder(const LzhDecoder&) = delete;
  LzhDecoder& operator=(const LzhDecoder&) = delete;

  // Decodes exactly `packed_size` input bytes into exactly `original_size` output bytes. On
  // failure returns false and points `*error` at a static reason.
  bool Decode(int window_bits, DecoderInput& input, uint64_t packed_size, uint64_t original_size,
              DecoderOutput& output, const char** error);

  static constexpr int kMaxCodeLength = 16;
  static constexpr int kLiteralSymbols = 510;  // 256 literals + match lengths 3..256
  static constexpr int kPreSymbols = 19;
  static constexpr int kMaxPositionSymbols = 17;

 private:
  // A canonical Huffman code: a direct table for short codes, a walk by length for the rest.
  struct Code {
    static constexpr int kFastBits = 10;
    int fast_bits;                  // bits of `fast` in use: at most kFastBits
    uint16_t fast[1 << kFastBits];  // symbol << 5 | length, or 0 when the code is longer
    uint16_t count[kMaxCodeLength + 1];
    uint32_t first_code[kMaxCodeLength + 1];
    uint16_t first_index[kMaxCodeLength + 1];
    uint16_t symbols[kLiteralSymbols];
    int single;  // the only symbol of a one-symbol code (no bits), or -1
  };

  bool BuildCode(Code& code, const uint8_t* lengths, int n);
  void SetSingle(Code& code, int symbol);
  int DecodeSymbol(const Code& code);

  // Resets the stream state for a new member.
  void Start(int window_bits, DecoderInput& input, uint64_t packed_size, DecoderOutput& output);
  // Decodes the `symbols` codes of one block into the ring, adding the bytes made to `*produced`.
  bool DecodeBlock(uint32_t symbols, uint64_t original_size, uint64_t max_distance,
                   uint64_t* produced);
  // After the last block: the packed data must be used up, but for the last byte's zero bits.
  bool CheckEnd(uint64_t packed_size);

  bool ReadBitLengths(Code& code, uint8_t* lengths, int alphabet, int count_bits, int special);
  bool ReadLiteralLengths();
  bool ReadBlockHeader();

  void Refill();
  uint32_t Peek(int n) {
    if (bit_count_ < n) Refill();
    return static_cast<uint32_t>(bit_buffer_ >> (bit_count_ - n)) & ((1u << n) - 1);
  }
  void Skip(int n) { bit_count_ -= n; }
  uint32_t Bits(int n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  bool Fail(const char* reason);
  bool Flush();
  // Appends `length` bytes from `distance` back (checked by the caller) to the ring.
  bool CopyMatch(size_t distance, uint32_t length);

  // Stream state.
  DecoderInput* input_ = nullptr;
  DecoderOutput* output_ = nullptr;
  uint64_t input_left_ = 0;  // packed bytes not yet pulled from input_
  uint64_t pad_bytes_ = 0;   // zero bytes fed past the end of the packed data
  uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  size_t in_pos_ = 0;
  size_t in_len_ = 0;
  const char* error_ = nullptr;
  int position_symbols_ = 0;
  int position_count_bits_ = 0;

  Code literal_code_;
  Code position_code_;
  Code pre_code_;
  uint8_t literal_lengths_[kLiteralSymbols];
  uint8_t position_lengths_[kMaxPositionSymbols];
  uint8_t pre_lengths_[kPreSymbols];

  // The ring holds twice the longest distance (64 KiB), so a match copy may run 8 bytes long
  // without touching anything still in reach; it leaves in pieces of its full size.
  static constexpr size_t kWindowSize = size_t{1} << 17;
  static constexpr size_t kCopySlack = 8;
  uint8_t window_[kWindowSize + kCopySlack];
  size_t window_pos_ = 0;
  uint8_t in_buf_[8192];
};

}  // namespace tarvo::lzh
