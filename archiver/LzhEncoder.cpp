#include "archiver/LzhEncoder.h"

#include <algorithm>
#include <cmath>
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
// Codes between two looks at whether to end the block.
constexpr size_t kSplitStep = 1024;

// Hash of the three bytes at p; reads a fourth (the buffers have slack after their data) and
// ignores it.
inline uint32_t Hash3(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return ((v << 8) * 2654435761u) >> (32 - kHashBits);
}

inline int BitLength(uint32_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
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
      p_freq_(kNP, 0),
      chunk_c_freq_(kNC, 0),
      chunk_p_freq_(kNP, 0) {
  params_.max_block_codes = std::clamp(params_.max_block_codes, 1, 65535);
  params_.nice_length = std::clamp(params_.nice_length, kMinMatch, kMaxMatch);
  syms_.reserve(params_.max_block_codes);
  positions_.reserve(params_.max_block_codes);
  out_.resize(kOutBufSize + 8);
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
  WriteBlock(syms_.size());
  FlushBits();
  FlushOutput();
  return !failed_;
}

void LzhEncoder::Slide() {
  // Keep the window behind the position before the cursor (the lazy match starts there).
  const int64_t keep_from = std::max(base_, strstart_ - kWindow - 1);
  const size_t keep = static_cast<size_t>(end_ - keep_from);
  std::memmove(buf_.data(), &buf_[keep_from - base_], keep);
  // Chain entries are offsets into buf_: move them along, dropping what fell out.
  const int32_t shift = static_cast<int32_t>(keep_from - base_);
  for (int32_t& v : head_) v = v >= shift ? v - shift : -1;
  for (int32_t& v : prev_) v = v >= shift ? v - shift : -1;
  base_ = keep_from;
}

int64_t LzhEncoder::InsertHash(int64_t pos) {
  const int32_t at = static_cast<int32_t>(pos - base_);
  const uint32_t h = Hash3(&buf_[at]);
  const int32_t candidate = head_[h];
  prev_[pos & (kWindow - 1)] = candidate;
  head_[h] = at;
  return candidate < 0 ? -1 : candidate + base_;
}

int LzhEncoder::LongestMatch(int64_t candidate_pos, int prev_length, int64_t* match_pos) const {
  const int max_len = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - strstart_));
  if (prev_length >= max_len) return 0;
  const int nice = std::min(params_.nice_length, max_len);
  int chain = params_.max_chain;
  if (prev_length >= params_.good_length) chain >>= 2;
  // Offsets into buf_; the window never reaches before its start (see Slide).
  const int32_t cur = static_cast<int32_t>(strstart_ - base_);
  const int32_t limit = static_cast<int32_t>(std::max<int64_t>(0, strstart_ - kWindow) - base_);
  const uint8_t* const window = buf_.data();
  const uint8_t* const scan = window + cur;
  const uint16_t scan_start = Load16(scan);
  int best = std::max(prev_length, 1);
  uint16_t scan_end = Load16(scan + best - 1);
  int32_t best_at = -1;
  int32_t candidate = static_cast<int32_t>(candidate_pos - base_);
  while (candidate >= limit && candidate < cur && chain-- > 0) {
    const uint8_t* m = window + candidate;
    if (Load16(m + best - 1) == scan_end && Load16(m) == scan_start) {
      const int len = MatchLength(m, scan, max_len);
      if (len > best) {
        best = len;
        best_at = candidate;
        if (len >= nice) break;
        scan_end = Load16(scan + best - 1);
      }
    }
    const int32_t next = prev_[(candidate + base_) & (kWindow - 1)];
    if (next >= candidate) break;  // the slot was reused by a newer position
    candidate = next;
  }
  if (best_at < 0 || best < kMinMatch) return 0;
  *match_pos = best_at + base_;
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
  ++chunk_c_freq_[byte];
  AfterEmit();
}

void LzhEncoder::EmitMatch(int length, int distance) {
  const uint16_t sym = static_cast<uint16_t>(length + 253);
  const uint16_t pos = static_cast<uint16_t>(distance - 1);
  const int bits = BitLength(pos);
  syms_.push_back(sym);
  positions_.push_back(pos);
  ++c_freq_[sym];
  ++chunk_c_freq_[sym];
  ++p_freq_[bits];
  ++chunk_p_freq_[bits];
  AfterEmit();
}

// Blocks end where the statistics change: every kSplitStep codes the codes since the last step
// are weighed as a block of their own against keeping them in the current one.
void LzhEncoder::AfterEmit() {
  const size_t n = syms_.size();
  if (static_cast<int>(n) >= params_.max_block_codes) {
    WriteBlock(n);
    return;
  }
  if (n % kSplitStep != 0) return;
  if (n > kSplitStep) {
    std::vector<uint32_t> head_c(kNC), head_p(kNP);
    for (int i = 0; i < kNC; ++i) head_c[i] = c_freq_[i] - chunk_c_freq_[i];
    for (int i = 0; i < kNP; ++i) head_p[i] = p_freq_[i] - chunk_p_freq_[i];
    const uint64_t merged = BlockBits(c_freq_.data(), p_freq_.data());
    const uint64_t split = BlockBits(head_c.data(), head_p.data()) +
                           BlockBits(chunk_c_freq_.data(), chunk_p_freq_.data());
    if (split < merged) {
      c_freq_.swap(head_c);
      p_freq_.swap(head_p);
      WriteBlock(n - kSplitStep);
      c_freq_ = chunk_c_freq_;
      p_freq_ = chunk_p_freq_;
    }
  }
  std::fill(chunk_c_freq_.begin(), chunk_c_freq_.end(), 0);
  std::fill(chunk_p_freq_.begin(), chunk_p_freq_.end(), 0);
}

// About the bits a block of these frequencies takes, without the position bits that follow
// position codes (the same however the codes are split into blocks): the entropy of each
// alphabet, plus a few bits for each symbol's code length in the block's trees. Close enough to
// the real Huffman sizes to place block ends, at a fraction of the cost of building the trees.
uint64_t LzhEncoder::BlockBits(const uint32_t* c_freq, const uint32_t* p_freq) {
  static const std::vector<float> kLog2 = [] {
    std::vector<float> table(65536);
    for (size_t i = 1; i < table.size(); ++i) table[i] = std::log2(static_cast<float>(i));
    return table;
  }();
  double bits = 40;  // block size and tree headers
  auto add = [&](const uint32_t* freq, int n, double per_symbol) {
    uint32_t total = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      if (freq[i] == 0) continue;
      total += freq[i];
      sum += freq[i] * static_cast<double>(kLog2[freq[i]]) - per_symbol;
    }
    if (total != 0) bits += total * static_cast<double>(kLog2[total]) - sum;
  };
  add(c_freq, kNC, 4.0);
  add(p_freq, kNP, 3.0);
  return static_cast<uint64_t>(bits);
}

// Writes the codes [0, count) as one block; c_freq_ and p_freq_ hold exactly their frequencies.
void LzhEncoder::WriteBlock(size_t count) {
  if (count == 0) return;
  PutBits(16, static_cast<uint32_t>(count));
  Trees t;
  WriteTrees(c_freq_.data(), p_freq_.data(), &t);
  for (size_t i = 0; i < count; ++i) {
    const int sym = syms_[i];
    PutBits(t.c_len[sym], t.c_code[sym]);
    if (sym >= 256) {
      const uint32_t pos = positions_[i];
      const int bits = BitLength(pos);
      PutBits(t.p_len[bits], t.p_code[bits]);
      if (bits > 1) PutBits(bits - 1, pos & ((1u << (bits - 1)) - 1));
    }
  }
  syms_.erase(syms_.begin(), syms_.begin() + static_cast<std::ptrdiff_t>(count));
  positions_.erase(positions_.begin(), positions_.begin() + static_cast<std::ptrdiff_t>(count));
  std::fill(c_freq_.begin(), c_freq_.end(), 0);
  std::fill(p_freq_.begin(), p_freq_.end(), 0);
  if (syms_.empty()) {
    std::fill(chunk_c_freq_.begin(), chunk_c_freq_.end(), 0);
    std::fill(chunk_p_freq_.begin(), chunk_p_freq_.end(), 0);
  }
}

// Builds the three trees of a block and writes them (the pre-tree, the literal/length lengths
// through it, the position tree), each in its single-symbol form when it has one symbol.
void LzhEncoder::WriteTrees(const uint32_t* c_freq, const uint32_t* p_freq, Trees* t) {
  const int c_used = MakeCodeLengths(c_freq, kNC, kMaxCodeLen, t->c_len);
  const int p_used = MakeCodeLengths(p_freq, kNP, kMaxCodeLen, t->p_len);
  MakeCanonicalCodes(t->c_len, kNC, t->c_code);
  MakeCanonicalCodes(t->p_len, kNP, t->p_code);
  if (c_used < 2) {
    // One literal/length symbol: its code is empty, and so is the pre-tree.
    const int only = static_cast<int>(
        std::find_if(c_freq, c_freq + kNC, [](uint32_t f) { return f != 0; }) - c_freq);
    PutBits(kTBits, 0);
    PutBits(kTBits, 0);
    PutBits(kCBits, 0);
    PutBits(kCBits, static_cast<uint32_t>(only));
  } else {
    // Frequencies of the pre-tree symbols, counted exactly as WriteCodeLengths spends them.
    uint32_t t_freq[kNT] = {};
    int n = kNC;
    while (n > 0 && t->c_len[n - 1] == 0) --n;
    for (int i = 0; i < n;) {
      const int k = t->c_len[i++];
      if (k != 0) {
        ++t_freq[k + 2];
        continue;
      }
      int run = 1;
      while (i < n && t->c_len[i] == 0) ++i, ++run;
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
    uint8_t t_len[kNT];
    uint16_t t_code[kNT];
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
    WriteCodeLengths(t->c_len, t_len, t_code);
  }
  if (p_used < 2) {
    int only = 0;
    for (int i = 0; i < kNP; ++i) {
      if (p_freq[i] != 0) only = i;
    }
    PutBits(kPBits, 0);
    PutBits(kPBits, static_cast<uint32_t>(only));
  } else {
    WriteTreeLengths(t->p_len, kNP, kPBits, -1);
  }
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
    uint8_t* p = &out_[out_len_];
    p[0] = static_cast<uint8_t>(word >> 24);
    p[1] = static_cast<uint8_t>(word >> 16);
    p[2] = static_cast<uint8_t>(word >> 8);
    p[3] = static_cast<uint8_t>(word);
    out_len_ += 4;
    if (out_len_ >= kOutBufSize) FlushOutput();
  }
}

void LzhEncoder::FlushBits() {
  while (bit_count_ >= 8) {
    bit_count_ -= 8;
    out_[out_len_++] = static_cast<uint8_t>(bit_acc_ >> bit_count_);
  }
  if (bit_count_ > 0) {
    out_[out_len_++] = static_cast<uint8_t>(bit_acc_ << (8 - bit_count_));
    bit_count_ = 0;
  }
  bit_acc_ = 0;
}

void LzhEncoder::FlushOutput() {
  if (out_len_ == 0 || failed_) return;
  if (!sink_(out_.data(), out_len_)) failed_ = true;
  flushed_ += out_len_;
  out_len_ = 0;
}

}  // namespace tarvo::lzh
