#include "archiver/LzhEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "archiver/LzhEncoderInternal.h"

namespace tarvo::lzh {
namespace {

constexpr int kNT = 19;  // pre-tree alphabet
constexpr int kCBits = 9;
constexpr int kPBits = 4;
constexpr int kTBits = 5;
constexpr int kMaxSymbols = 512;  // the largest alphabet MakeCodeLengths takes
constexpr int kHashBits = 15;
constexpr int kHashSize = 1 << kHashBits;
constexpr size_t kBufSize = 256 * 1024;
constexpr size_t kBufSlack = 16;
// Input waiting before it is parsed: enough for whole chunks of the priced parse.
constexpr int64_t kParseAhead = 32 * 1024;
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

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

int MakeCodeLengths(const uint32_t* freq, int n, int max_len, uint8_t* len) {
  std::fill(len, len + n, 0);
  // Leaves sorted by ascending frequency (ties by symbol), packed into one key each so the sort
  // moves plain integers; the two-queue method then builds the Huffman tree without a heap.
  uint64_t leaves[kMaxSymbols];
  int used = 0;
  for (int i = 0; i < n; ++i) {
    if (freq[i] != 0) leaves[used++] = (uint64_t{freq[i]} << 16) | static_cast<uint32_t>(i);
  }
  if (used < 2) return used;
  std::sort(leaves, leaves + used);
  auto symbol = [&](int k) { return static_cast<int>(leaves[k] & 0xFFFF); };

  // Nodes 0..used-1 are the leaves, used.. the inner nodes in order of creation.
  uint64_t weight[2 * kMaxSymbols];
  int parent[2 * kMaxSymbols];
  for (int i = 0; i < used; ++i) weight[i] = leaves[i] >> 16;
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
  int depth[2 * kMaxSymbols];
  depth[2 * used - 2] = 0;
  for (int i = 2 * used - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;

  // Count leaves per depth, folding deeper ones into max_len, then restore the Kraft sum by
  // moving leaves down from the deepest non-full level.
  uint32_t count[kMaxCodeLen + 2] = {};
  max_len = std::min(max_len, kMaxCodeLen);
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
    for (uint32_t k = 0; k < count[l]; ++k) len[symbol(next++)] = static_cast<uint8_t>(l);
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

// The large buffers of an encoder that has finished, kept for the next one: an archive of many
// small files then neither allocates nor faults in fresh pages per member. One spare for the
// whole library, under a lock, not one per thread: a thread-local object with a destructor would
// pin the library in memory until its thread ends, so the runner could not unload it.
struct LzhEncoder::Spare {
  std::unique_ptr<uint8_t[]> buf;
  std::vector<int32_t> head;
  std::unique_ptr<uint16_t[]> prev;
  std::unique_ptr<Chunk> chunk;
  std::vector<uint16_t> syms;
  std::vector<uint16_t> positions;
  std::unique_ptr<uint8_t[]> out;
  bool head_clean = false;  // every hash head is -1 already
};

namespace {
std::mutex g_spare_mutex;
std::unique_ptr<LzhEncoder::Spare> g_spare;  // guarded by g_spare_mutex

std::unique_ptr<LzhEncoder::Spare> TakeSpare() {
  const std::lock_guard<std::mutex> lock(g_spare_mutex);
  return std::move(g_spare);
}
}  // namespace

LzhEncoder::LzhEncoder(PackedSink sink, const Params& params)
    : sink_(std::move(sink)),
      params_(params),
      c_price_(kNC),
      p_price_(kNP),
      stat_c_(kNC, 0),
      stat_p_(kNP, 0),
      c_freq_(kNC, 0),
      p_freq_(kNP, 0),
      chunk_c_freq_(kNC, 0),
      chunk_p_freq_(kNP, 0) {
  params_.max_block_codes = std::clamp(params_.max_block_codes, 1, 65535);
  params_.nice_length = std::clamp(params_.nice_length, kMinMatch, kMaxMatch);
  params_.max_chain = std::max(params_.max_chain, 1);
  params_.priced_nice_length = std::clamp(params_.priced_nice_length, kMinMatch, kMaxMatch);
  params_.priced_chain = std::max(params_.priced_chain, 1);
  bool head_clean = false;
  if (std::unique_ptr<Spare> spare = TakeSpare()) {
    buf_ = std::move(spare->buf);
    head_ = std::move(spare->head);
    prev_ = std::move(spare->prev);
    chunk_ = std::move(spare->chunk);
    syms_ = std::move(spare->syms);
    positions_ = std::move(spare->positions);
    out_ = std::move(spare->out);
    head_clean = spare->head_clean;
  } else {
    buf_.reset(new uint8_t[kBufSize + kBufSlack]);
    head_.resize(kHashSize);
    prev_.reset(new uint16_t[kWindow]);
    out_.reset(new uint8_t[kOutBufSize + 8]);
  }
  if (!head_clean) std::fill(head_.begin(), head_.end(), -1);
  syms_.clear();
  positions_.clear();
  // Slack after the data: the hash reads a byte beyond the three it uses.
  std::memset(buf_.get() + kBufSize, 0, kBufSlack);
  if (params_.priced_parse) StartPriced();
}

LzhEncoder::~LzhEncoder() {
  const std::lock_guard<std::mutex> lock(g_spare_mutex);
  if (g_spare) return;
  auto spare = std::make_unique<Spare>();
  // Leave the heads clean for the next encoder. Every head in use holds an offset into buf_ whose
  // bytes hash to that head, so after a small member it is cheaper to clear the heads of the
  // positions in buf_ than all of them (an archive of small files pays this once per member).
  const int64_t positions = end_ - base_ - (kMinMatch - 1);
  if (positions < kHashSize / 4) {
    for (int64_t p = 0; p < positions; ++p) head_[Hash3(&buf_[p])] = -1;
  } else {
    std::fill(head_.begin(), head_.end(), -1);
  }
  spare->head_clean = true;
  spare->buf = std::move(buf_);
  spare->head = std::move(head_);
  spare->prev = std::move(prev_);
  spare->chunk = std::move(chunk_);
  spare->syms = std::move(syms_);
  spare->positions = std::move(positions_);
  spare->out = std::move(out_);
  g_spare = std::move(spare);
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
    // Parse once a good stretch is waiting (early, so the probe comes soon after its bytes).
    if (end_ - strstart_ >= kParseAhead) Process(false);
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
  // Keep the window behind the cursor (and the position before it, where a deferred lazy match
  // starts); everything before it has been parsed and hashed.
  const int64_t keep_from = std::max(base_, strstart_ - kWindow - 1);
  const size_t keep = static_cast<size_t>(end_ - keep_from);
  std::memmove(buf_.get(), &buf_[keep_from - base_], keep);
  // Heads are offsets into buf_: move them along, dropping what fell out. The links are
  // distances and stay as they are.
  const int32_t shift = static_cast<int32_t>(keep_from - base_);
  for (int32_t& v : head_) v = v >= shift ? v - shift : -1;
  base_ = keep_from;
}

// Makes `pos` the newest position of its hash; returns the offset of the one before (-1: none).
inline int32_t LzhEncoder::InsertHash(int64_t pos) {
  const int32_t at = static_cast<int32_t>(pos - base_);
  const uint32_t h = Hash3(&buf_[at]);
  const int32_t candidate = head_[h];
  const int32_t delta = at - candidate;
  prev_[pos & (kWindow - 1)] =
      candidate >= 0 && delta <= kWindow ? static_cast<uint16_t>(delta) : 0;
  head_[h] = at;
  return candidate;
}

void LzhEncoder::InsertRange(int64_t from, int64_t to) {
  to = std::min(to, end_ - kMinMatch + 1);
  for (int64_t p = from; p < to; ++p) InsertHash(p);
}

void LzhEncoder::Process(bool flush) {
  if (params_.priced_parse) {
    ProcessPriced(flush);
  } else {
    ProcessLazy(flush);
  }
}

// The longest match at `pos` longer than `prev_length`, searching the chain from `candidate`;
// 0 when there is none.
int LzhEncoder::LongestMatch(int64_t pos, int32_t candidate, int prev_length, int* distance) {
  const int max_len = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - pos));
  if (prev_length >= max_len) return 0;
  const int nice = std::min(params_.nice_length, max_len);
  int chain = params_.max_chain;
  if (prev_length >= params_.good_length) chain >>= 2;
  const int32_t cur = static_cast<int32_t>(pos - base_);
  const uint8_t* const window = buf_.get();
  const uint8_t* const scan = window + cur;
  const uint16_t scan_start = Load16(scan);
  int best = std::max(prev_length, kMinMatch - 1);
  uint16_t scan_end = Load16(scan + best - 1);
  int best_distance = 0;
  while (candidate >= 0 && chain-- > 0) {
    const int32_t d = cur - candidate;
    if (d > kWindow || d <= 0) break;
    const uint8_t* m = window + candidate;
    const uint16_t delta = prev_[(candidate + base_) & (kWindow - 1)];
    if (delta != 0) __builtin_prefetch(m - delta);
    if (Load16(m + best - 1) == scan_end && Load16(m) == scan_start) {
      const int len = MatchLength(m, scan, max_len);
      if (len > best) {
        best = len;
        best_distance = d;
        if (len >= nice) break;
        scan_end = Load16(scan + best - 1);
      }
    }
    if (delta == 0) break;
    candidate -= delta;
  }
  if (best_distance == 0) return 0;
  *distance = best_distance;
  return best;
}

// One-step lazy matching: a match found at one position is emitted only when the next position
// does not find a longer one.
void LzhEncoder::ProcessLazy(bool flush) {
  while (!failed_) {
    const int64_t lookahead = end_ - strstart_;
    if (lookahead < kMaxMatch + kMinMatch + 1 && !flush) return;
    if (lookahead == 0) break;

    int match_length = kMinMatch - 1;
    int match_distance = 0;
    const int prev_length = prev_length_;
    if (lookahead >= kMinMatch) {
      const int32_t candidate = InsertHash(strstart_);
      if (candidate >= 0 && prev_length < params_.max_lazy) {
        const int len = LongestMatch(strstart_, candidate, prev_length, &match_distance);
        if (len > 0) match_length = len;
      }
    }

    if (prev_length >= kMinMatch && match_length <= prev_length) {
      EmitMatch(prev_length, prev_distance_);
      // The match covers strstart_-1 .. strstart_-2+prev_length; strstart_ is hashed already.
      // Past a limit only its last positions are hashed (the ones later data reaches).
      const int64_t match_end = strstart_ - 1 + prev_length;
      InsertRange(std::max(strstart_ + 1, match_end - params_.max_insert), match_end);
      strstart_ = match_end;
      match_available_ = false;
      prev_length_ = kMinMatch - 1;
    } else {
      if (match_available_) EmitLiteral(buf_[strstart_ - 1 - base_]);
      match_available_ = true;
      prev_length_ = match_length;
      prev_distance_ = match_distance;
      ++strstart_;
    }
    if (!probed_ && strstart_ >= static_cast<int64_t>(kProbeBytes)) {
      Probe();
      if (incompressible_ && !flush) return;
    }
  }
  if (match_available_) {
    EmitLiteral(buf_[strstart_ - 1 - base_]);
    match_available_ = false;
  }
  prev_length_ = kMinMatch - 1;
}

// Walks the chain from `candidate` and records each match longer than all before it (nearest
// first, so each length comes with its smallest distance). Returns how many were recorded.
int LzhEncoder::FindMatches(int64_t pos, int32_t candidate, int max_len, uint16_t* lengths,
                            uint16_t* distances) {
  const int32_t cur = static_cast<int32_t>(pos - base_);
  const uint8_t* const window = buf_.get();
  const uint8_t* const scan = window + cur;
  const uint16_t scan_start = Load16(scan);
  const int nice = std::min(params_.priced_nice_length, max_len);
  int best = kMinMatch - 1;
  int found = 0;
  int chain = params_.priced_chain;
  while (candidate >= 0) {
    const int32_t distance = cur - candidate;
    if (distance > kWindow || distance <= 0) break;
    const uint8_t* m = window + candidate;
    const uint16_t delta = prev_[(candidate + base_) & (kWindow - 1)];
    if (delta != 0) __builtin_prefetch(m - delta);
    if (m[best] == scan[best] && Load16(m) == scan_start) {
      const int len = MatchLength(m, scan, max_len);
      if (len > best) {
        best = len;
        if (found == Chunk::kMaxCandidates) --found;  // keep the longest
        lengths[found] = static_cast<uint16_t>(len);
        distances[found] = static_cast<uint16_t>(distance);
        ++found;
        if (len >= nice) break;
      }
    }
    if (--chain == 0 || delta == 0) break;
    candidate -= delta;
  }
  return found;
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

// Whether the data packs: the bits written so far plus an estimate of the block in hand,
// against the bits of the input parsed.
void LzhEncoder::Probe() {
  probed_ = true;
  uint64_t bits = packed_size() * 8 + static_cast<uint64_t>(bit_count_);
  bits += BlockBits(c_freq_.data(), p_freq_.data());
  for (size_t i = 0; i < syms_.size(); ++i) {
    if (syms_[i] >= 256) {
      const int b = BitLength(positions_[i]);
      if (b > 1) bits += static_cast<uint64_t>(b - 1);
    }
  }
  incompressible_ = bits >= static_cast<uint64_t>(strstart_) * 8;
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
  if (!sink_(out_.get(), out_len_)) failed_ = true;
  flushed_ += out_len_;
  out_len_ = 0;
}

}  // namespace tarvo::lzh
