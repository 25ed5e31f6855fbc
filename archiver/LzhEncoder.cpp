#include "archiver/LzhEncoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvo::lzh {
namespace {

constexpr int kWindow = 8192;  // positions 1 to 8192 back
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kNC = 510;  // literal/length alphabet: 256 literals, lengths 3..256
constexpr int kNP = 14;   // position alphabet: bit lengths 0..13 of (distance - 1)
constexpr int kNT = 19;   // pre-tree alphabet
constexpr int kCBits = 9;
constexpr int kPBits = 4;
constexpr int kTBits = 5;
constexpr int kMaxCodeLen = 16;
constexpr int kHashBits = 15;
constexpr int kHashSize = 1 << kHashBits;
// Enough input ahead of the cursor for the longest match and the lazy look one further.
constexpr int kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr size_t kBufSize = 256 * 1024;
constexpr size_t kOutBufSize = 64 * 1024;
// A 3-byte match this far back costs about as much as three literals; taking it only hurts.
constexpr int kTooFar = 4096;

inline uint32_t Hash3(const uint8_t* p) {
  const uint32_t v =
      p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

inline int BitLength(uint32_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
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

}  // namespace

int MakeCodeLengths(const uint32_t* freq, int n, int max_len, uint8_t* len) {
  std::fill(len, len + n, 0);
  // Leaves sorted by ascending frequency; the two-queue method then builds the Huffman tree
  // without a heap.
  std::vector<std::pair<uint32_t, int>> leaves;
  for (int i = 0; i < n; ++i) {
    if (freq[i] != 0) leaves.emplace_back(freq[i], i);
  }
  const int used = static_cast<int>(leaves.size());
  if (used < 2) return used;
  std::sort(leaves.begin(), leaves.end());

  // Nodes 0..used-1 are the leaves, used.. the inner nodes in order of creation.
  std::vector<uint64_t> weight(2 * used - 1);
  std::vector<int> parent(2 * used - 1, -1);
  for (int i = 0; i < used; ++i) weight[i] = leaves[i].first;
  int next_leaf = 0, next_inner = used, made = used;
  auto take = [&]() {
    if (next_leaf < used && (next_inner >= made || weight[next_leaf] <= weight[next_inner])) {
      return next_leaf++;
    }
    return next_inner++;
  };
  while (made < 2 * used - 1) {
    const int a = take();
    const int b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
    ++made;
  }
  // Depths from the root down: a parent is always created after its children.
  std::vector<int> depth(2 * used - 1, 0);
  for (int i = 2 * used - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;

  // Count leaves per depth, folding deeper ones into max_len, then restore the Kraft sum by
  // moving leaves down from the deepest non-full level.
  std::vector<uint32_t> count(max_len + 2, 0);
  for (int i = 0; i < used; ++i) ++count[std::min(depth[i], max_len)];
  uint64_t kraft = 0;
  for (int l = 1; l <= max_len; ++l) kraft += static_cast<uint64_t>(count[l]) << (max_len - l);
  const uint64_t full = 1ull << max_len;
  while (kraft > full) {
    --count[max_len];
    for (int l = max_len - 1; l > 0; --l) {
      if (count[l] != 0) {
        --count[l];
        count[l + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The rarest symbols get the longest codes.
  int next = 0;
  for (int l = max_len; l >= 1; --l) {
    for (uint32_t k = 0; k < count[l]; ++k) len[leaves[next++].second] = static_cast<uint8_t>(l);
  }
  return used;
}

void MakeCanonicalCodes(const uint8_t* len, int n, uint16_t* code) {
  uint32_t count[kMaxCodeLen + 2] = {};
  for (int i = 0; i < n; ++i) ++count[len[i]];
  uint32_t start[kMaxCodeLen + 2] = {};
  count[0] = 0;
  for (int l = 1; l <= kMaxCodeLen; ++l) start[l + 1] = (start[l] + count[l]) << 1;
  for (int i = 0; i < n; ++i) {
    code[i] = len[i] != 0 ? static_cast<uint16_t>(start[len[i]]++) : 0;
  }
}

LzhEncoder::LzhEncoder(PackedSink sink) : LzhEncoder(std::move(sink), Params()) {}

LzhEncoder::LzhEncoder(PackedSink sink, const Params& params)
    : sink_(std::move(sink)),
      params_(params),
      buf_(kBufSize + 16),
      head_(kHashSize, -1),
      prev_(kWindow, -1),
      c_freq_(kNC, 0),
      p_freq_(kNP, 0) {
  params_.max_block_codes = std::clamp(params_.max_block_codes, 1, 65535);
  params_.nice_length = std::clamp(params_.nice_length, kMinMatch, kMaxMatch);
  syms_.reserve(params_.max_block_codes);
  positions_.reserve(params_.max_block_codes);
  out_.reserve(kOutBufSize);
}

bool LzhEncoder::Write(const uint8_t* data, size_t n) {
  while (n > 0 && !failed_) {
    if (static_cast<size_t>(end_ - base_) == kBufSize) Slide();
    const size_t room = kBufSize - static_cast<size_t>(end_ - base_);
    const size_t take = std::min(room, n);
    std::memcpy(&buf_[end_ - base_], data, take);
    end_ += static_cast<int64_t>(take);
    data += take;
    n -= take;
    if (static_cast<size_t>(end_ - base_) == kBufSize) Process(false);
  }
  return !failed_;
}

bool LzhEncoder::Finish() {
  if (failed_) return false;
  Process(true);
  if (!syms_.empty()) WriteBlock();
  FlushBits();
  FlushOutput();
  return !failed_;
}

void LzhEncoder::Slide() {
  // Keep the window behind the position before the cursor (the lazy match starts there).
  const int64_t keep_from = std::max(base_, strstart_ - kWindow - 1);
  const size_t keep = static_cast<size_t>(end_ - keep_from);
  std::memmove(buf_.data(), &buf_[keep_from - base_], keep);
  base_ = keep_from;
}

int64_t LzhEncoder::InsertHash(int64_t pos) {
  const uint32_t h = Hash3(&buf_[pos - base_]);
  const int64_t candidate = head_[h];
  prev_[pos & (kWindow - 1)] = candidate;
  head_[h] = pos;
  return candidate;
}

int LzhEncoder::LongestMatch(int64_t candidate, int prev_length, int64_t* match_pos) const {
  const int64_t cur = strstart_;
  const int max_len = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - cur));
  if (prev_length >= max_len) return 0;
  const int nice = std::min(params_.nice_length, max_len);
  int chain = params_.max_chain;
  if (prev_length >= params_.good_length) chain >>= 2;
  const int64_t limit = std::max<int64_t>(0, cur - kWindow);
  const uint8_t* scan = &buf_[cur - base_];
  int best = prev_length;
  int64_t best_pos = -1;
  while (candidate >= limit && candidate < cur && chain-- > 0) {
    const uint8_t* m = &buf_[candidate - base_];
    if (m[best] == scan[best] && m[0] == scan[0] && m[1] == scan[1]) {
      const int len = MatchLength(m, scan, max_len);
      if (len > best) {
        best = len;
        best_pos = candidate;
        if (len >= nice) break;
      }
    }
    const int64_t next = prev_[candidate & (kWindow - 1)];
    if (next >= candidate) break;  // the slot was reused by a newer position
    candidate = next;
  }
  if (best_pos < 0) return 0;
  *match_pos = best_pos;
  return best;
}

// One-step lazy matching: a match found at one position is emitted only when the next position
// does not find a longer one.
void LzhEncoder::Process(bool flush) {
  while (!failed_) {
    const int64_t lookahead = end_ - strstart_;
    if (lookahead < kMinLookahead && !flush) return;
    if (lookahead == 0) break;

    int match_length = kMinMatch - 1;
    int64_t match_pos = 0;
    const int prev_length = prev_length_;
    if (lookahead >= kMinMatch) {
      const int64_t candidate = InsertHash(strstart_);
      if (candidate >= 0 && prev_length < params_.max_lazy && strstart_ - candidate <= kWindow) {
        const int len = LongestMatch(candidate, prev_length, &match_pos);
        if (len > 0) match_length = len;
        if (match_length == kMinMatch && strstart_ - match_pos > kTooFar) {
          match_length = kMinMatch - 1;
        }
      }
    }

    if (prev_length >= kMinMatch && match_length <= prev_length) {
      EmitMatch(prev_length, static_cast<int>(strstart_ - 1 - prev_match_));
      // The match covers strstart_-1 .. strstart_-2+prev_length; strstart_ is hashed already.
      const int64_t match_end = strstart_ - 1 + prev_length;
      for (int64_t p = strstart_ + 1; p < match_end; ++p) {
        if (end_ - p >= kMinMatch) InsertHash(p);
      }
      strstart_ = match_end;
      match_available_ = false;
      prev_length_ = kMinMatch - 1;
    } else {
      if (match_available_) EmitLiteral(buf_[strstart_ - 1 - base_]);
      match_available_ = true;
      prev_length_ = match_length;
      prev_match_ = match_pos;
      ++strstart_;
    }
  }
  if (match_available_) {
    EmitLiteral(buf_[strstart_ - 1 - base_]);
    match_available_ = false;
  }
  prev_length_ = kMinMatch - 1;
}

void LzhEncoder::EmitLiteral(uint8_t byte) {
  syms_.push_back(byte);
  positions_.push_back(0);
  ++c_freq_[byte];
  if (static_cast<int>(syms_.size()) >= params_.max_block_codes) WriteBlock();
}

void LzhEncoder::EmitMatch(int length, int distance) {
  const uint16_t sym = static_cast<uint16_t>(length + 253);
  const uint16_t pos = static_cast<uint16_t>(distance - 1);
  syms_.push_back(sym);
  positions_.push_back(pos);
  ++c_freq_[sym];
  ++p_freq_[BitLength(pos)];
  if (static_cast<int>(syms_.size()) >= params_.max_block_codes) WriteBlock();
}

void LzhEncoder::WriteBlock() {
  uint8_t c_len[kNC], p_len[kNP], t_len[kNT];
  uint16_t c_code[kNC], p_code[kNP], t_code[kNT];
  const int c_used = MakeCodeLengths(c_freq_.data(), kNC, kMaxCodeLen, c_len);
  const int p_used = MakeCodeLengths(p_freq_.data(), kNP, kMaxCodeLen, p_len);
  MakeCanonicalCodes(c_len, kNC, c_code);
  MakeCanonicalCodes(p_len, kNP, p_code);

  PutBits(16, static_cast<uint32_t>(syms_.size()));
  if (c_used < 2) {
    // One literal/length symbol: its code is empty, and so is the pre-tree.
    const int only = static_cast<int>(
        std::find_if(c_freq_.begin(), c_freq_.end(), [](uint32_t f) { return f != 0; }) -
        c_freq_.begin());
    PutBits(kTBits, 0);
    PutBits(kTBits, 0);
    PutBits(kCBits, 0);
    PutBits(kCBits, static_cast<uint32_t>(only));
  } else {
    // Frequencies of the pre-tree symbols, counted exactly as WriteCodeLengths spends them.
    uint32_t t_freq[kNT] = {};
    int n = kNC;
    while (n > 0 && c_len[n - 1] == 0) --n;
    for (int i = 0; i < n;) {
      const int k = c_len[i++];
      if (k != 0) {
        ++t_freq[k + 2];
        continue;
      }
      int run = 1;
      while (i < n && c_len[i] == 0) ++i, ++run;
      if (run <= 2) {
        t_freq[0] += static_cast<uint32_t>(run);
      } else if (run <= 18) {
        ++t_freq[1];
      } else if (run == 19) {
        ++t_freq[0];
        ++t_freq[1];
      } else {
        ++t_freq[2];
      }
    }
    const int t_used = MakeCodeLengths(t_freq, kNT, kMaxCodeLen, t_len);
    MakeCanonicalCodes(t_len, kNT, t_code);
    if (t_used < 2) {
      const int only = static_cast<int>(
          std::find_if(t_freq, t_freq + kNT, [](uint32_t f) { return f != 0; }) - t_freq);
      PutBits(kTBits, 0);
      PutBits(kTBits, static_cast<uint32_t>(only));
    } else {
      WriteTreeLengths(t_len, kNT, kTBits, 3);
    }
    WriteCodeLengths(c_len, t_len, t_code);
  }
  if (p_used < 2) {
    int only = 0;
    for (int i = 0; i < kNP; ++i) {
      if (p_freq_[i] != 0) only = i;
    }
    PutBits(kPBits, 0);
    PutBits(kPBits, static_cast<uint32_t>(only));
  } else {
    WriteTreeLengths(p_len, kNP, kPBits, -1);
  }

  for (size_t i = 0; i < syms_.size(); ++i) {
    const int sym = syms_[i];
    PutBits(c_len[sym], c_code[sym]);
    if (sym >= 256) {
      const uint32_t pos = positions_[i];
      const int bits = BitLength(pos);
      PutBits(p_len[bits], p_code[bits]);
      if (bits > 1) PutBits(bits - 1, pos & ((1u << (bits - 1)) - 1));
    }
  }
  syms_.clear();
  positions_.clear();
  std::fill(c_freq_.begin(), c_freq_.end(), 0);
  std::fill(p_freq_.begin(), p_freq_.end(), 0);
}

void LzhEncoder::WriteTreeLengths(const uint8_t* len, int n_sym, int count_bits, int skip_after) {
  int n = n_sym;
  while (n > 0 && len[n - 1] == 0) --n;
  PutBits(count_bits, static_cast<uint32_t>(n));
  for (int i = 0; i < n;) {
    const int k = len[i++];
    if (k <= 6) {
      PutBits(3, static_cast<uint32_t>(k));
    } else {
      PutBits(k - 3, (1u << (k - 3)) - 2);  // k-4 ones, then a zero
    }
    if (i == skip_after) {
      // Only the pre-tree: a 2-bit count of zero lengths that follow the third one.
      int zeros = 0;
      while (i < n && i < 6 && len[i] == 0) ++i, ++zeros;
      PutBits(2, static_cast<uint32_t>(zeros));
    }
  }
}

void LzhEncoder::WriteCodeLengths(const uint8_t* c_len, const uint8_t* t_len,
                                  const uint16_t* t_code) {
  int n = kNC;
  while (n > 0 && c_len[n - 1] == 0) --n;
  PutBits(kCBits, static_cast<uint32_t>(n));
  auto put_t = [&](int sym) { PutBits(t_len[sym], t_code[sym]); };
  for (int i = 0; i < n;) {
    const int k = c_len[i++];
    if (k != 0) {
      put_t(k + 2);
      continue;
    }
    int run = 1;
    while (i < n && c_len[i] == 0) ++i, ++run;
    if (run <= 2) {
      for (int r = 0; r < run; ++r) put_t(0);
    } else if (run <= 18) {
      put_t(1);
      PutBits(4, static_cast<uint32_t>(run - 3));
    } else if (run == 19) {
      put_t(0);
      put_t(1);
      PutBits(4, 15);
    } else {
      put_t(2);
      PutBits(kCBits, static_cast<uint32_t>(run - 20));
    }
  }
}

void LzhEncoder::PutBits(int n, uint32_t value) {
  if (n == 0) return;
  bit_acc_ = (bit_acc_ << n) | value;
  bit_count_ += n;
  if (bit_count_ >= 32) {
    bit_count_ -= 32;
    const uint32_t word = static_cast<uint32_t>(bit_acc_ >> bit_count_);
    const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                              static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    out_.insert(out_.end(), bytes, bytes + 4);
    if (out_.size() >= kOutBufSize) FlushOutput();
  }
}

void LzhEncoder::FlushBits() {
  while (bit_count_ >= 8) {
    bit_count_ -= 8;
    out_.push_back(static_cast<uint8_t>(bit_acc_ >> bit_count_));
  }
  if (bit_count_ > 0) {
    out_.push_back(static_cast<uint8_t>(bit_acc_ << (8 - bit_count_)));
    bit_count_ = 0;
  }
  bit_acc_ = 0;
}

void LzhEncoder::FlushOutput() {
  if (out_.empty() || failed_) return;
  if (!sink_(out_.data(), out_.size())) failed_ = true;
  flushed_ += out_.size();
  out_.clear();
}

}  // namespace tarvo::lzh
