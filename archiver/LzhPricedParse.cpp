// The priced parse of the -lh5- packer: every candidate match of each position of a stretch,
// then the cheapest path through them under prices of the symbols' bits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "archiver/LzhEncoder.h"
#include "archiver/LzhEncoderInternal.h"

namespace tarvo::lzh {
namespace {

// Marks a position whose one candidate is the rest of a longer match, offered at full length.
constexpr uint8_t kOnlyLongest = 0x80;
// Parses of a stretch: the first at the prices in hand, then again at the code lengths the
// parse before gives (a third one gained nothing measurable).
constexpr int kPasses = 2;
// A block in hand of this many codes barely changes its code lengths with one stretch's codes:
// one parse at its prices is enough.
constexpr size_t kSettledCodes = 4096;

// The match finder of the priced parse: a binary tree of the positions of the window, one tree
// per hash of 3 bytes, ordered by the bytes that follow. Inserting a position walks from the
// newest node down and reports every match longer than all before it, nearest first.
// Tree positions are absolute positions plus kTreeBias, so kNoNode (0) is out of reach.
constexpr uint32_t kTreeBias = kWindow + 1;
constexpr uint32_t kNoNode = 0;

inline uint32_t TreeHash(const uint8_t* p) {
  const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  return (v * 2654435761u) >> (32 - kTreeHashBits);
}

}  // namespace

// Inserts `pos` into its tree and records the matches found on the way, each longer than all
// before it, into lengths/distances (at most Chunk::kMaxCandidates: past that the last slot is
// overwritten, so the longest is kept). `max_len` >= kMinMatch bytes from pos are in the window.
// A match of priced_nice_length ends the walk and is extended as far as it goes. Returns the
// number recorded.
int LzhEncoder::TreeMatches(int64_t pos, int max_len, uint16_t* lengths, uint16_t* distances) {
  Chunk& t = *chunk_;
  const uint8_t* const cur = &buf_[pos - base_];
  const uint32_t tpos = static_cast<uint32_t>(pos) + kTreeBias;
  uint32_t& head = t.tree_head[TreeHash(cur)];
  uint32_t node = head;
  head = tpos;
  const int limit = std::min(params_.priced_nice_length, max_len);
  uint32_t* smaller = &t.tree_link[2 * (tpos & (kTreeSlots - 1))];
  uint32_t* greater = smaller + 1;
  int smaller_len = 0, greater_len = 0;
  const bool wrapped = static_cast<uint64_t>(pos) + kTreeBias > UINT32_MAX;
  int best = kMinMatch - 1;
  int found = 0;
  for (int depth = params_.priced_chain;; --depth) {
    const uint32_t delta = tpos - node;
    if (depth == 0 || delta == 0 || delta > static_cast<uint32_t>(kWindow)) {
      *smaller = *greater = kNoNode;
      break;
    }
    uint32_t* const pair = &t.tree_link[2 * (node & (kTreeSlots - 1))];
    const uint8_t* const match = cur - delta;
    const int known = std::min(smaller_len, greater_len);
    const int len = known + MatchLength(match + known, cur + known, limit - known);
    if (len > best) {
      // The tree's order promises the first `known` bytes. Once the tree positions have wrapped
      // (after 4 GiB) a stale link could break that promise: then each recorded match is
      // checked, so a false one is never reported.
      if (wrapped && std::memcmp(match, cur, static_cast<size_t>(known)) != 0) {
        *smaller = *greater = kNoNode;
        break;
      }
      best = len;
      if (found == Chunk::kMaxCandidates) --found;
      lengths[found] = static_cast<uint16_t>(len);
      distances[found] = static_cast<uint16_t>(delta);
      ++found;
      if (len == limit) {
        // The same bytes as far as the tree looks: the new node takes this one's place.
        *smaller = pair[0];
        *greater = pair[1];
        break;
      }
    }
    if (match[len] < cur[len]) {
      *smaller = node;
      smaller = pair + 1;
      node = *smaller;
      smaller_len = len;
    } else {
      *greater = node;
      greater = pair;
      node = *greater;
      greater_len = len;
    }
  }
  if (best == limit && limit < max_len) {
    const uint8_t* const match = cur - distances[found - 1];
    while (best < max_len && match[best] == cur[best]) ++best;
    lengths[found - 1] = static_cast<uint16_t>(best);
  }
  return found;
}

void LzhEncoder::StartPriced() {
  if (!chunk_) chunk_.reset(new Chunk);
  std::fill(std::begin(chunk_->tree_head), std::end(chunk_->tree_head), kNoNode);
  // Before any code has been chosen: about what a first block of mixed data costs (ParseChunk
  // prices the literals of the first stretch by its bytes). The first stretch gets one parse
  // more to make up for the guess.
  for (int l = kMinMatch; l <= kMaxMatch; ++l) c_price_[l + 253] = (l < 8 ? 6 : 8) * 16;
  for (int b = 0; b < kNP; ++b) p_price_[b] = (3 + (b > 1 ? b - 1 : 0)) * 16;
}

void LzhEncoder::ProcessPriced(bool flush) {
  Chunk& c = *chunk_;
  while (!failed_) {
    // Enough input ahead of every searched position for the longest match, unless it is all.
    const int64_t limit = flush ? end_ : end_ - (kMaxMatch + kMinMatch);
    if (strstart_ >= limit) break;
    const int64_t from = strstart_;
    // Only whole chunks until the end, so where chunks end does not depend on how the input
    // arrived.
    if (!flush && limit - from < kChunkLen) break;
    int64_t to = std::min<int64_t>(from + kChunkLen, limit);
    for (int64_t pos = from; pos < to; ++pos) {
      const int i = static_cast<int>(pos - from);
      c.count[i] = 0;
      const int max_len = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - pos));
      if (max_len < kMinMatch) continue;
      const int found = TreeMatches(pos, max_len, c.length[i], c.distance[i]);
      c.count[i] = static_cast<uint8_t>(found);
      if (found == 0) continue;
      const int best = c.length[i][found - 1];
      if (best >= params_.priced_nice_length) {
        // A long match is offered alone; its inner positions go into the tree but are offered
        // nothing. The stretch grows to take it whole.
        c.length[i][0] = static_cast<uint16_t>(best);
        c.distance[i][0] = c.distance[i][found - 1];
        c.count[i] = kOnlyLongest | 1;
        const int64_t match_end = pos + best;
        for (int64_t q = pos + 1; q < match_end; ++q) {
          const int k = static_cast<int>(q - from);
          c.count[k] = 0;
          const int room = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - q));
          if (room >= kMinMatch) TreeMatches(q, room, c.length[k], c.distance[k]);
        }
        to = std::max(to, match_end);
        pos = match_end - 1;
      }
    }
    ParseChunk(from, to);
    strstart_ = to;
    if (!probed_ && strstart_ >= static_cast<int64_t>(kProbeBytes)) {
      Probe();
      // Let the caller decide before more work is spent on data that does not pack.
      if (incompressible_ && !flush) return;
    }
  }
}

// The cheapest parse of positions [0, n) of the chunk under the current prices, into the path.
void LzhEncoder::RunCostPass(int n) {
  Chunk& c = *chunk_;
  const uint8_t* const data = &buf_[strstart_ - base_];
  constexpr uint32_t kUnreached = 0xFFFFFFFFu;
  std::fill(c.cost + 1, c.cost + n + 1, kUnreached);
  c.cost[0] = 0;
  const uint32_t* const c_price = c_price_.data();
  for (int i = 0; i < n; ++i) {
    const uint32_t base = c.cost[i];
    const uint32_t lit = base + c_price[data[i]];
    if (lit < c.cost[i + 1]) {
      c.cost[i + 1] = lit;
      c.step_length[i + 1] = 1;
    }
    const int room = n - i;
    if (c.count[i] & kOnlyLongest) {
      const int len = c.length[i][0];
      if (len <= room) {
        const int distance = c.distance[i][0];
        const uint32_t cost =
            base + p_price_[BitLength(static_cast<uint32_t>(distance - 1))] + c_price[len + 253];
        if (cost < c.cost[i + len]) {
          c.cost[i + len] = cost;
          c.step_length[i + len] = static_cast<uint16_t>(len);
          c.step_distance[i + len] = static_cast<uint16_t>(distance);
        }
      }
      continue;
    }
    int covered = kMinMatch - 1;
    for (int k = 0; k < c.count[i] && covered < room; ++k) {
      const int len = std::min<int>(c.length[i][k], room);
      const int distance = c.distance[i][k];
      const uint32_t with_distance =
          base + p_price_[BitLength(static_cast<uint32_t>(distance - 1))];
      for (int l = covered + 1; l <= len; ++l) {
        const uint32_t cost = with_distance + c_price[l + 253];
        if (cost < c.cost[i + l]) {
          c.cost[i + l] = cost;
          c.step_length[i + l] = static_cast<uint16_t>(l);
          c.step_distance[i + l] = static_cast<uint16_t>(distance);
        }
      }
      covered = std::max(covered, len);
    }
  }
  // Back from the end, then reversed into order.
  int size = 0;
  for (int at = n; at > 0;) {
    const int l = c.step_length[at];
    c.path_length[size] = static_cast<uint16_t>(l);
    c.path_distance[size] = l == 1 ? 0 : c.step_distance[at];
    ++size;
    at -= l;
  }
  std::reverse(c.path_length, c.path_length + size);
  std::reverse(c.path_distance, c.path_distance + size);
  c.path_size = size;
}

// Prices in 1/16 bit from the code lengths the counts give, a position's with its extra bits.
// A symbol the counts do not use is priced as a code a little longer than the rarest one, plus
// its share of the tree. Returns the bits the counted codes take with those lengths.
uint64_t LzhEncoder::PricesFromCounts(const uint32_t* c_count, const uint32_t* p_count) {
  uint8_t len[kNC];
  uint64_t bits = 0;
  auto fill = [&](const uint32_t* count, int n, uint32_t* price) {
    const int used = MakeCodeLengths(count, n, kMaxCodeLen, len);
    int longest = 0;
    for (int i = 0; i < n; ++i) {
      bits += uint64_t{count[i]} * len[i];
      longest = std::max<int>(longest, len[i]);
    }
    if (used == 1) longest = 1;
    const uint32_t unused = static_cast<uint32_t>(std::min(longest + 2, kMaxCodeLen + 2)) * 16;
    for (int i = 0; i < n; ++i) {
      if (count[i] != 0 && used == 1) {
        price[i] = 16;  // single-symbol tree: no bits, but do not make it free
      } else {
        price[i] = len[i] != 0 ? len[i] * 16u : unused;
      }
    }
  };
  fill(c_count, kNC, c_price_.data());
  fill(p_count, kNP, p_price_.data());
  for (int b = 2; b < kNP; ++b) {
    p_price_[b] += static_cast<uint32_t>((b - 1) * 16);
    bits += uint64_t{p_count[b]} * static_cast<uint64_t>(b - 1);
  }
  return bits;
}

void LzhEncoder::ParseChunk(int64_t from, int64_t to) {
  const int n = static_cast<int>(to - from);
  if (n == 0) return;
  Chunk& c = *chunk_;
  const uint8_t* const data = &buf_[from - base_];
  auto count_path = [&](uint32_t* cc, uint32_t* pc) {
    int at = 0;
    for (int k = 0; k < c.path_size; ++k) {
      const int l = c.path_length[k];
      if (l == 1) {
        ++cc[data[at]];
      } else {
        ++cc[l + 253];
        ++pc[BitLength(static_cast<uint32_t>(c.path_distance[k] - 1))];
      }
      at += l;
    }
  };
  if (!have_stats_) {
    // The data's first stretch: literals priced by its own byte counts, nearer what the parse
    // will pay than one guess for all bytes (lengths and positions keep StartPriced's guess).
    uint32_t bytes[256] = {};
    for (int i = 0; i < n; ++i) ++bytes[data[i]];
    uint8_t len[256];
    MakeCodeLengths(bytes, 256, kMaxCodeLen, len);
    for (int i = 0; i < 256; ++i) c_price_[i] = (len[i] != 0 ? len[i] : 8) * 16u;
  }
  // Prices of the first pass: the block in hand, or (at a block's start) what the last
  // stretch ended with. Each further pass prices from the code lengths the block would have
  // with this stretch's codes of the pass before; stop when the block's bits stop shrinking.
  uint32_t block_c[kNC], block_p[kNP];
  BlockCounts(block_c, block_p);
  if (n_codes_ > 0) PricesFromCounts(block_c, block_p);
  uint64_t best_bits = UINT64_MAX;
  const int passes = !have_stats_ ? kPasses + 1 : n_codes_ >= kSettledCodes ? 1 : kPasses;
  for (int pass = 0; pass < passes; ++pass) {
    RunCostPass(n);
    std::copy(block_c, block_c + kNC, stat_c_.begin());
    std::copy(block_p, block_p + kNP, stat_p_.begin());
    count_path(stat_c_.data(), stat_p_.data());
    const uint64_t bits = PricesFromCounts(stat_c_.data(), stat_p_.data());
    if (bits >= best_bits) {
      // Worse than the pass before: take that one again.
      std::copy(c.best_length, c.best_length + c.best_size, c.path_length);
      std::copy(c.best_distance, c.best_distance + c.best_size, c.path_distance);
      c.path_size = c.best_size;
      break;
    }
    best_bits = bits;
    if (pass + 1 < passes) {
      std::copy(c.path_length, c.path_length + c.path_size, c.best_length);
      std::copy(c.path_distance, c.path_distance + c.path_size, c.best_distance);
      c.best_size = c.path_size;
    }
  }
  have_stats_ = true;
  int at = 0;
  for (int k = 0; k < c.path_size && !failed_; ++k) {
    const int l = c.path_length[k];
    if (l == 1) {
      EmitLiteral(data[at]);
    } else {
      EmitMatch(l, c.path_distance[k]);
    }
    at += l;
  }
}

}  // namespace tarvo::lzh
