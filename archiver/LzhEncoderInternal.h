// Internals of the -lh5- packer shared by its source files (LzhEncoder.cpp: match finder, lazy
// parse, blocks and their output; LzhPricedParse.cpp: the priced parse; the trees are in
// LzhTrees.h). Not for other callers.
#pragma once

#include <cstdint>
#include <cstring>

#include "archiver/LzhEncoder.h"
#include "archiver/LzhTrees.h"

namespace tarvo::lzh {

constexpr int kWindow = 8192;  // positions 1 to 8192 back
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
// Codes between two looks at whether to end the block.
constexpr size_t kSplitStep = 1024;
// The priced parse's finished blocks are split at multiples of this many codes.
constexpr size_t kSplitGrain = 128;
// Positions parsed together by cost.
constexpr int kChunkLen = 8192;
// The priced parse's match finder: bits of its hash, and its slots (twice the window, so a node
// in reach never shares its slot with the newest).
constexpr int kTreeHashBits = 15;
constexpr uint32_t kTreeSlots = 2 * kWindow;

// A code of the block in hand (LzhEncoder::syms_): its literal/length symbol in the low kSymBits
// bits, and for a match the bit length of its position above them (written and counted from
// there without computing it again).
constexpr int kSymBits = 9;
constexpr uint32_t kSymMask = (1u << kSymBits) - 1;

inline int BitLength(uint32_t v) {
  // 2v + 1 is never 0 and has one bit more than v: no branch for v == 0.
  return 63 - __builtin_clzll((uint64_t{v} << 1) | 1);
}

// Length of the common prefix of a and b, at most `limit`. Compares 8 bytes a step and may read
// up to 7 bytes past a + limit and b + limit (the window has slack after its data).
inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
  int n = 0;
  for (;;) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        n += __builtin_ctzll(x ^ y) >> 3;
      } else {
        while (a[n] == b[n]) ++n;
      }
      return n < limit ? n : limit;
    }
    n += 8;
    if (n >= limit) return limit;
  }
}

// The stretch of positions parsed at once: every candidate match of each position, then the
// cheapest way through them.
struct LzhEncoder::Chunk {
  static constexpr int kMaxCandidates = 8;  // per position, of increasing length
  // A stretch grows past kChunkLen to take a long match at its end whole.
  static constexpr int kLen = kChunkLen + kMaxMatch;
  uint8_t count[kLen];
  uint16_t length[kLen][kMaxCandidates];
  uint16_t distance[kLen][kMaxCandidates];
  // Shortest path: the cheapest cost to reach each position and the last step taken there
  // (length 1: a literal).
  uint32_t cost[kLen + 1];
  uint16_t step_length[kLen + 1];
  uint16_t step_distance[kLen + 1];
  // The chosen steps, in order.
  uint16_t path_length[kLen];
  uint16_t path_distance[kLen];
  int path_size = 0;
  // The cheapest path of the passes so far.
  uint16_t best_length[kLen];
  uint16_t best_distance[kLen];
  int best_size = 0;
  // The match finder (LzhPricedParse.cpp): a binary tree per hash of 3 bytes over the positions
  // of the window. Heads, and per slot the subtrees of smaller and of greater suffixes.
  uint32_t tree_head[1 << kTreeHashBits];
  uint32_t tree_link[2 * kTreeSlots];
};

// A code of the block in hand, counted into the step in hand; every kSplitStep codes, and when
// the block is full (next_check_: whichever comes first), AfterEmit looks at ending it. Inline: the
// parses call these once a code.
inline void LzhEncoder::EmitLiteral(uint8_t byte) {
  syms_[n_codes_] = byte;
  positions_[n_codes_] = 0;
  ++step_c_[byte];
  if (++n_codes_ == next_check_) AfterEmit();
}

inline void LzhEncoder::EmitMatch(int length, int distance) {
  const uint32_t position = static_cast<uint32_t>(distance - 1);
  const int bits = BitLength(position);
  syms_[n_codes_] = static_cast<uint16_t>((length + 253) | (bits << kSymBits));
  positions_[n_codes_] = static_cast<uint16_t>(position);
  ++step_c_[length + 253];
  ++step_p_[bits];
  if (++n_codes_ == next_check_) AfterEmit();
}

}  // namespace tarvo::lzh
