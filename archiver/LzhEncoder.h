// The -lh5- packer: LZ77 over an 8 KiB window (hash chains, one-step lazy matching) and blocks of
// up to 65535 codes, each with its own canonical Huffman trees limited to 16 bits.
//
// Streaming: feed the data in pieces of any size with Write, then call Finish once. The packed
// bytes go to the sink as they are made; memory stays a few hundred KiB whatever the data size.
// The stream follows the rules the strictest readers check: no reference before the start of the
// data, complete Huffman codes, the single-symbol tree forms, zero padding to a byte at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo::lzh {

// Where packed bytes go, in order. Returning false reports a write failure, which the encoder
// passes on.
using PackedSink = std::function<bool(const uint8_t* data, size_t n)>;

class LzhEncoder {
 public:
  // Tuning of the match search; the defaults balance speed against size (see bench/README.md).
  struct Params {
    int max_chain = 64;     // candidates tried per position
    int good_length = 16;   // a previous match this long quarters the search
    int nice_length = 160;  // a match this long ends the search
    int max_lazy = 32;      // a previous match this long is taken without looking one further
    int max_block_codes = 65535;
  };

  explicit LzhEncoder(PackedSink sink);
  LzhEncoder(PackedSink sink, const Params& params);
  LzhEncoder(const LzhEncoder&) = delete;
  LzhEncoder& operator=(const LzhEncoder&) = delete;

  // Packs `n` more bytes. False once the sink has failed.
  bool Write(const uint8_t* data, size_t n);
  // Packs what is left, ends the last block and pads to a byte. False when the sink failed.
  bool Finish();

  // Packed bytes made so far (handed to the sink or waiting in the output buffer).
  uint64_t packed_size() const { return flushed_ + out_len_; }

 private:
  void Process(bool flush);
  void Slide();
  int64_t InsertHash(int64_t pos);
  int LongestMatch(int64_t cur, int prev_length, int64_t* match_pos) const;
  void EmitLiteral(uint8_t byte);
  void EmitMatch(int length, int distance);
  struct Trees {
    uint8_t c_len[510];
    uint8_t p_len[14];
    uint16_t c_code[510];
    uint16_t p_code[14];
  };
  void AfterEmit();
  static uint64_t BlockBits(const uint32_t* c_freq, const uint32_t* p_freq);
  void WriteBlock(size_t count);
  void WriteTrees(const uint32_t* c_freq, const uint32_t* p_freq, Trees* trees);
  void WriteTreeLengths(const uint8_t* len, int n_sym, int count_bits, int skip_after);
  void WriteCodeLengths(const uint8_t* c_len, const uint8_t* t_len, const uint16_t* t_code);
  void PutBits(int n, uint32_t value);
  void FlushBits();
  void FlushOutput();

  PackedSink sink_;
  Params params_;
  bool failed_ = false;

  // Input window: absolute position p lives at buf_[p - base_].
  std::vector<uint8_t> buf_;
  int64_t base_ = 0;
  int64_t end_ = 0;       // absolute end of the data in buf_
  int64_t strstart_ = 0;  // next position to look at
  // Hash chains: offsets into buf_ (-1 for none), the newest position of each hash, and for each
  // position of the window the one before it with the same hash.
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;

  // Lazy matching state carried between calls.
  int prev_length_ = 2;
  int64_t prev_match_ = 0;
  bool match_available_ = false;

  // Codes of the current block: a literal/length symbol each, and the position (distance - 1)
  // of each match.
  std::vector<uint16_t> syms_;
  std::vector<uint16_t> positions_;
  std::vector<uint32_t> c_freq_;
  std::vector<uint32_t> p_freq_;
  // Frequencies of the codes since the last look at ending the block.
  std::vector<uint32_t> chunk_c_freq_;
  std::vector<uint32_t> chunk_p_freq_;

  // Bit output, most significant bit first.
  uint64_t bit_acc_ = 0;
  int bit_count_ = 0;
  std::vector<uint8_t> out_;
  size_t out_len_ = 0;
  uint64_t flushed_ = 0;
};

// Builds code lengths (at most `max_len` bits, a complete code) for `freq[0..n)`. Symbols with
// frequency 0 get length 0. Returns the number of symbols in use; with fewer than 2 every length
// is 0 and the caller writes the single-symbol form.
int MakeCodeLengths(const uint32_t* freq, int n, int max_len, uint8_t* len);
// Canonical codes for the lengths: shorter codes first, ascending symbols within a length.
void MakeCanonicalCodes(const uint8_t* len, int n, uint16_t* code);

}  // namespace tarvo::lzh
