// The priced parse of the -lh5- packer: every candidate match of each position of a stretch,
// then the cheapest path through them under prices of the symbols' bits.
#include <algorithm>
#include <cmath>
#include <vector>

#include "archiver/LzhEncoder.h"
#include "archiver/LzhEncoderInternal.h"

namespace tarvo::lzh {
namespace {

// Marks a position whose one candidate is the rest of a longer match, offered at full length.
constexpr uint8_t kOnlyLongest = 0x80;
constexpr uint64_t kLogTable = 1 << 16;

}  // namespace

void LzhEncoder::StartPriced() {
  if (!chunk_) chunk_.reset(new Chunk);
  // Before any code has been chosen: about what a first block of mixed data costs. The first
  // chunk is parsed twice, the second time at the prices of the first parse.
  for (int i = 0; i < 256; ++i) c_price_[i] = 8 * 16;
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
    const int64_t to = std::min<int64_t>(from + kChunkLen, limit);
    int64_t pos = from;
    int long_length = 0, long_distance = 0;
    // Inside a match of skip_length or more the positions are not searched: each is offered
    // the rest of that match only, until `resume_length` of it is left.
    int64_t inside_end = 0;  // end of the match being skipped through
    int inside_distance = 0;
    for (; pos < to; ++pos) {
      const int i = static_cast<int>(pos - from);
      c.count[i] = 0;
      const int max_len = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - pos));
      if (max_len < kMinMatch) continue;
      const int32_t candidate = InsertHash(pos);
      if (inside_end - pos > params_.resume_length) {
        c.length[i][0] = static_cast<uint16_t>(inside_end - pos);
        c.distance[i][0] = static_cast<uint16_t>(inside_distance);
        c.count[i] = kOnlyLongest | 1;
        continue;
      }
      if (candidate < 0) continue;
      const int found = FindMatches(pos, candidate, max_len, c.length[i], c.distance[i]);
      c.count[i] = static_cast<uint8_t>(found);
      if (found == 0) continue;
      const int best = c.length[i][found - 1];
      if (best >= params_.priced_nice_length) {
        long_length = best;
        long_distance = c.distance[i][found - 1];
        break;
      }
      if (best >= params_.skip_length && pos + best > inside_end) {
        inside_end = pos + best;
        inside_distance = c.distance[i][found - 1];
      }
    }
    ParseChunk(from, pos);
    strstart_ = pos;
    if (long_length != 0) {
      // A long match is taken as found; its inner positions are hashed but not searched, and
      // past a limit only the last of them are hashed (they are the ones later data reaches).
      EmitMatch(long_length, long_distance);
      const int64_t match_end = pos + long_length;
      InsertRange(std::max(pos + 1, match_end - params_.max_insert), match_end);
      strstart_ = match_end;
    }
    if (!probed_ && strstart_ >= static_cast<int64_t>(kProbeBytes)) {
      Probe();
      // Let the caller decide before more work is spent on data that does not pack.
      if (incompressible_ && !flush) return;
    }
  }
}

// The cheapest parse of positions [0, n) of the chunk under the current prices, into the path.
uint32_t LzhEncoder::RunCostPass(int n) {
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
  return c.cost[n];
}

// Prices from the codes chosen lately: -log2 of each symbol's share, in 1/16 bit, plus the extra
// bits of a position. The counts are then halved, so recent chunks weigh most.
void LzhEncoder::UpdatePrices() {
  // log2 in 1/16 bit of counts up to kLogTable (twice a chunk's codes is the most a count
  // reaches, as they are halved after each chunk), doubled plus one so no count is 0.
  static const std::vector<uint16_t> kLog = [] {
    std::vector<uint16_t> t(kLogTable);
    for (size_t i = 1; i < t.size(); ++i) t[i] = static_cast<uint16_t>(std::log2(i) * 16 + 0.5);
    return t;
  }();
  auto log16 = [](uint64_t v) -> uint32_t {
    int shift = 0;
    while (v >= kLogTable) v >>= 1, ++shift;
    return kLog[v] + static_cast<uint32_t>(shift) * 16;
  };
  auto price = [&](const uint32_t* freq, int n, uint32_t* out) {
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) total += 2 * uint64_t{freq[i]} + 1;
    const uint32_t log_total = log16(total);
    for (int i = 0; i < n; ++i) {
      const uint32_t bits = log_total - log16(2 * uint64_t{freq[i]} + 1);
      out[i] = std::min<uint32_t>(bits, 18 * 16);
    }
  };
  price(stat_c_.data(), kNC, c_price_.data());
  price(stat_p_.data(), kNP, p_price_.data());
  for (int b = 2; b < kNP; ++b) p_price_[b] += static_cast<uint32_t>((b - 1) * 16);
  for (auto& f : stat_c_) f >>= 1;
  for (auto& f : stat_p_) f >>= 1;
}

void LzhEncoder::ParseChunk(int64_t from, int64_t to) {
  const int n = static_cast<int>(to - from);
  if (n == 0) return;
  Chunk& c = *chunk_;
  const uint8_t* const data = &buf_[from - base_];
  auto count_path = [&] {
    int at = 0;
    for (int k = 0; k < c.path_size; ++k) {
      const int l = c.path_length[k];
      if (l == 1) {
        ++stat_c_[data[at]];
      } else {
        ++stat_c_[l + 253];
        ++stat_p_[BitLength(static_cast<uint32_t>(c.path_distance[k] - 1))];
      }
      at += l;
    }
  };
  RunCostPass(n);
  if (!have_stats_) {
    // The first chunk: the default prices only guess, so parse again at the prices of the first
    // parse.
    count_path();
    UpdatePrices();
    RunCostPass(n);
    std::fill(stat_c_.begin(), stat_c_.end(), 0);
    std::fill(stat_p_.begin(), stat_p_.end(), 0);
    have_stats_ = true;
  }
  count_path();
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
  UpdatePrices();
}

}  // namespace tarvo::lzh
