// The -lh5- packer: LZ77 over an 8 KiB window and blocks of up to 65535 codes, each with its own
// canonical Huffman trees limited to 16 bits. A block's literal/length code lengths are the ones
// that take the fewest bits together with the tree that writes them (the Huffman code, or the
// same limited to fewer bits when its fewer distinct lengths make the tree cheaper).
//
// The lazy parse takes its matches from hash chains: a hash of 4 bytes, and for each position of
// the window a link to the previous position of the same hash, searched to a bounded depth. Matches of exactly 3 bytes come from a small table of the newest position of
// each 3-byte hash. Inside long matches only the last positions are hashed, and the lazy parse
// skips through data that has found no match for a while, searching only every few positions.
// The priced parse has a match finder of its own: a binary tree per hash over the window's
// positions, which yields at every position each match longer than those nearer.
//
// Two parses. The default, lazy: at each position the longest match, emitted unless the next
// position has a longer one. The priced parse (Params::priced_parse): for each stretch of 8192
// positions every candidate match is known, and a shortest-path pass picks the literals and
// matches that cost the fewest bits under prices taken from the Huffman code lengths of the block
// in hand; the stretch is then parsed again at the code lengths its own first parse gives the
// block, and the cheaper of the two is kept (the data's first stretch, with no codes to price from,
// starts from literals priced by its own byte counts). A match of `priced_nice_length` or more is
// offered alone. Its blocks end where the exact sizes of the trees and codes say, and a finished
// block is split further where a stretch of its codes pays for trees of its own. It is about
// 2-3 % smaller than the lazy parse for about 4 times its time (bench/README.md).
//
// After kProbeBytes of input the encoder reports whether the data packs at all, so a caller can
// store noise without packing all of it first.
//
// Streaming: feed the data in pieces of any size with Write, then call Finish once. The packed
// bytes go to the sink as they are made; memory stays a few hundred KiB whatever the data size,
// and the output does not depend on how the input was cut into pieces.
// The stream follows the rules the strictest readers check: no reference before the start of the
// data, complete Huffman codes, the single-symbol tree forms, zero padding to a byte at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo::lzh {

// Where packed bytes go, in order. Returning false reports a write failure, which the encoder
// passes on.
using PackedSink = std::function<bool(const uint8_t* data, size_t n)>;

class LzhEncoder {
 public:
  // Tuning of the match search; the defaults balance speed against size (see bench/README.md).
  struct Params {
    // Lazy parse (the default): at each position the longest match, emitted unless the next
    // position has a longer one.
    int max_chain = 32;     // candidates tried per position
    int good_length = 8;    // a previous match this long quarters the search
    int nice_length = 160;  // a match this long ends the search
    int max_lazy = 32;      // a previous match this long is taken without looking one further
    int max_insert = 256;   // inner positions of a longer match hashed (its last ones)
    // Priced parse: smaller output (2-3 %) for about 4 times the time; see bench/README.md.
    bool priced_parse = false;
    int priced_chain = 32;         // tree nodes visited per position
    int priced_nice_length = 256;  // a match this long ends the search and is offered alone
    int max_block_codes = 65535;
  };

  // After this many input bytes the encoder judges whether the data packs at all (see
  // incompressible()).
  static constexpr uint64_t kProbeBytes = 64 * 1024;

  explicit LzhEncoder(PackedSink sink);
  LzhEncoder(PackedSink sink, const Params& params);
  ~LzhEncoder();
  LzhEncoder(const LzhEncoder&) = delete;
  LzhEncoder& operator=(const LzhEncoder&) = delete;

  // Packs `n` more bytes. False once the sink has failed.
  bool Write(const uint8_t* data, size_t n);
  // Packs what is left, ends the last block and pads to a byte. False when the sink failed.
  bool Finish();

  // Packed bytes made so far (handed to the sink or waiting in the output buffer).
  uint64_t packed_size() const { return flushed_ + out_len_; }

  // True once the first kProbeBytes of input have been parsed and their codes would take at
  // least as many bits as the bytes themselves (noise, data packed already): a caller that can
  // store the data instead should stop feeding it. The encoder itself goes on making a valid
  // stream if it is fed further.
  bool incompressible() const { return incompressible_; }

  // Buffers a finished encoder leaves to the next one on its thread (internal).
  struct Spare;

 private:
  struct Chunk;
  struct Trees {
    uint8_t c_len[510];
    uint8_t p_len[14];
    uint16_t c_code[510];
    uint16_t p_code[14];
  };

  void Process(bool flush);
  void ProcessLazy(bool flush);
  void ProcessPriced(bool flush);
  void StartPriced();
  int LongestMatch(int64_t pos, int32_t candidate, int32_t near, int prev_length, int* distance);
  void Slide();
  int32_t Chain(int32_t entry, uint32_t v);
  void InsertRange(int64_t from, int64_t to);
  int TreeMatches(int64_t pos, int max_len, uint16_t* lengths, uint16_t* distances);
  void ParseChunk(int64_t from, int64_t to);
  void RunCostPass(int n);
  uint64_t PricesFromCounts(const uint32_t* c_count, const uint32_t* p_count);
  void EmitLiteral(uint8_t byte);
  void EmitMatch(int length, int distance);
  void AfterEmit();
  void AfterEmitSteps();
  void SetNextCheck();
  void EndBlockExactly();
  void WriteBlocks(size_t count);
  void SplitPricedBlock(size_t from, size_t to, const uint32_t* c_freq, const uint32_t* p_freq,
                        int depth, size_t* ends, int* n_ends) const;
  void CountCodes(size_t from, size_t to, uint32_t* c_freq, uint32_t* p_freq) const;
  void BlockCounts(uint32_t* c_freq, uint32_t* p_freq) const;
  void SetBlockFreq(const uint32_t* c_freq, const uint32_t* p_freq);
  void TakeStepCounts();
  void Probe();
  static uint64_t BlockBits(const uint32_t* c_freq, const uint32_t* p_freq);
  int NearDistance(const Trees& t, const uint32_t* c_freq);
  void WriteBlock(size_t count);
  void WriteTrees(const uint32_t* c_freq, const uint32_t* p_freq, Trees* trees);
  void PutBits(int n, uint32_t value);
  void FlushBits();
  void FlushOutput();

  PackedSink sink_;
  Params params_;
  bool failed_ = false;

  // Input window: absolute position p lives at buf_[p - base_]. Not cleared: only bytes written
  // by Write are ever read.
  std::unique_ptr<uint8_t[]> buf_;
  int64_t base_ = 0;
  int64_t end_ = 0;       // absolute end of the data in buf_
  int64_t strstart_ = 0;  // next position to parse
  // Hash chains: the newest offset into buf_ of each hash plus origin_ (far before it for none),
  // and in the slot of each such entry (the entry modulo kWindow) the entry of the position
  // before it with the same hash.
  std::vector<int32_t> head_;
  std::unique_ptr<int32_t[]> prev_;
  int32_t origin_ = 0;

  // The stretch being parsed: candidate matches per position and the shortest-path state.
  std::unique_ptr<Chunk> chunk_;
  // Prices in 1/16 bit of each literal/length symbol and each position bit length (with its
  // extra bits), from the code lengths of the block in hand; counts of a block with a trial
  // parse of the stretch.
  std::vector<uint32_t> c_price_;
  std::vector<uint32_t> p_price_;
  std::vector<uint32_t> stat_c_;
  std::vector<uint32_t> stat_p_;
  // False until the first stretch is parsed (its first prices are only a guess).
  bool have_stats_ = false;

  // Lazy parse state carried between calls.
  int prev_length_ = 2;
  int prev_distance_ = 0;
  bool match_available_ = false;
  int misses_ = 0;  // positions in a row that found no match
  // How far the lazy parse takes a 3-byte match: farther ones cost about as many bits as their
  // three literals and make it miss the longer match that often starts a byte later. Set from
  // each block's code lengths (NearDistance); until the first, this near.
  static constexpr int kFirstNearDistance = 256;
  int near_distance_ = kFirstNearDistance;

  bool finishing_ = false;  // Finish is writing the last block
  bool probed_ = false;
  bool incompressible_ = false;

  // Codes of the current block, [0, n_codes_): a literal/length symbol each (with a match's
  // position bit length above it: kSymBits in LzhEncoderInternal.h), and the position
  // (distance - 1) of each match.
  std::vector<uint16_t> syms_;
  std::vector<uint16_t> positions_;
  size_t n_codes_ = 0;
  size_t max_codes_ = 0;  // params_.max_block_codes
  // The code count at which AfterEmit runs next: the next multiple of kSplitStep or max_codes_.
  size_t next_check_ = 0;
  // Frequencies of the block's codes before the step in hand, and of the step in hand's codes,
  // counted as they are emitted.
  uint32_t c_freq_[510] = {};
  uint32_t p_freq_[14] = {};
  uint32_t step_c_[510] = {};
  uint32_t step_p_[14] = {};
  // BlockBits of c_freq_ and p_freq_, when block_bits_known_ (the last step computed it).
  uint64_t block_bits_ = 0;
  bool block_bits_known_ = false;

  // Bit output, most significant bit first.
  uint64_t bit_acc_ = 0;
  int bit_count_ = 0;
  std::unique_ptr<uint8_t[]> out_;
  size_t out_len_ = 0;
  uint64_t flushed_ = 0;
};

}  // namespace tarvo::lzh
