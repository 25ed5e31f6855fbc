// Internals of the -lh5- packer shared by its source files (LzhEncoder.cpp: match finder, lazy
// parse, blocks and trees; LzhPricedParse.cpp: the priced parse). Not for other callers.
#pragma once

#include <cstdint>
#include <cstring>

#include "archiver/LzhEncoder.h"

namespace tarvo::lzh {

constexpr int kWindow = 8192;  // positions 1 to 8192 back
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kNC = 510;  // literal/length alphabet: 256 literals, lengths 3..256
constexpr int kNP = 14;   // position alphabet: bit lengths 0..13 of (distance - 1)
constexpr int kMaxCodeLen = 16;
// Positions parsed together by cost.
constexpr int kChunkLen = 8192;
// The priced parse's match finder: bits of its hash, and its slots (twice the window, so a node
// in reach never shares its slot with the newest).
constexpr int kTreeHashBits = 15;
constexpr uint32_t kTreeSlots = 2 * kWindow;

inline int BitLength(uint32_t v) {
  return v == 0 ? 0 : 32 - __builtin_clz(v);
}

// Length of the common prefix of a and b, at most `limit`.
inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      while (a[n] == b[n]) ++n;
      return n;
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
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

}  // namespace tarvo::lzh
