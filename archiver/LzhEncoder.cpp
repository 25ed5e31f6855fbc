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
constexpr int kMaxSymbols = 512;       // the largest alphabet MakeCodeLengths takes
constexpr int kMaxBlockCodes = 65535;  // codes in one block: its 16-bit count
constexpr int kHashBits = 15;
constexpr int kHashSize = 1 << kHashBits;
constexpr int kNearBits = 12;
constexpr int kNearSize = 1 << kNearBits;
// Hash heads and near table entries hold a position's offset into buf_ plus the encoder's
// origin_. A table entry without a position, or left by an earlier encoder, lies so far before
// every position that its distance is beyond the window, which the distance checks catch without
// a test of their own: kNoPosition is far before 0, and each encoder takes an origin past every
// entry of the one before it, so the tables need no clearing between members. Origins stay below
// kMaxOrigin, where the tables are cleared and the origins start again (distances fit 31 bits).
constexpr int32_t kNoPosition = -(1 << 30);
constexpr int64_t kMaxOrigin = int64_t{1} << 29;
constexpr size_t kBufSize = 256 * 1024;
constexpr size_t kBufSlack = 16;
// Input waiting before it is parsed: enough for whole chunks of the priced parse.
constexpr int64_t kParseAhead = 32 * 1024;
constexpr size_t kOutBufSize = 64 * 1024;
// Room past kOutBufSize: WriteBlock stores 8 bytes at a time, after up to 3 whole bytes left by
// PutBits.
constexpr size_t kOutSlack = 16;
// The lazy parse's skipping through data without matches: after kSkipAfter positions in a row
// that found none, it searches one position in 1 + misses / 2^kSkipShift (at most kMaxSkip + 1).
constexpr int kSkipAfter = 64;
constexpr int kSkipShift = 6;
constexpr int kMaxSkip = 15;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Hash of the four bytes at p, for the chains.
inline uint32_t Hash4(uint32_t v) {
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Hash of the first three of the four bytes at p, for the table of near 3-byte matches.
inline uint32_t Hash3(uint32_t v) {
  return ((v << 8) * 2246822519u) >> (32 - kNearBits);
}

// The first three of four bytes loaded with Load32.
constexpr uint32_t kFirst3 = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0x00FFFFFFu : 0xFFFFFF00u;

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

namespace {

// Sorts keys of (frequency << 16 | symbol), given in ascending symbol order, into ascending order.
// Few keys by insertion; more by a stable radix sort on the frequency's bytes (only as many
// passes as the largest frequency has bytes), which keeps the symbols ascending among equal
// frequencies, as a sort of the whole keys would.
void SortLeaves(uint64_t* keys, int n) {
  if (n <= 32) {
    for (int i = 1; i < n; ++i) {
      const uint64_t k = keys[i];
      int j = i;
      for (; j > 0 && keys[j - 1] > k; --j) keys[j] = keys[j - 1];
      keys[j] = k;
    }
    return;
  }
  uint64_t largest = 0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, keys[i]);
  uint64_t other[kMaxSymbols];
  uint64_t* from = keys;
  uint64_t* to = other;
  for (int shift = 16; shift < 64 && (largest >> shift) != 0; shift += 8) {
    int start[257] = {};
    for (int i = 0; i < n; ++i) ++start[((from[i] >> shift) & 0xFF) + 1];
    for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
    for (int i = 0; i < n; ++i) to[start[(from[i] >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
}

// The Huffman tree of freq[0..n): `leaves` gets the used symbols sorted by ascending frequency
// (ties by symbol), each packed as freq << 16 | symbol; count[1..kMaxCodeLen] the leaves at each
// depth, those deeper than kMaxCodeLen counted at kMaxCodeLen (no longer a valid code: see
// LimitDepths). Returns the number of symbols in use; with fewer than 2 the counts are not set.
int HuffmanDepths(const uint32_t* freq, int n, uint64_t* leaves, uint32_t* count) {
  // Sorted as plain integers; the two-queue method then builds the tree without a heap.
  int used = 0;
  // Without a branch: every symbol is stored, and only one in use moves on (the next store
  // overwrites a symbol of frequency 0).
  for (int i = 0; i < n; ++i) {
    leaves[used] = (uint64_t{freq[i]} << 16) | static_cast<uint32_t>(i);
    used += freq[i] != 0;
  }
  if (used < 2) return used;
  SortLeaves(leaves, used);

  // Nodes 0..used-1 are the leaves, used.. the inner nodes in order of creation. Each step takes
  // the lighter of the next leaf and the next inner node (the leaf on a tie), without a branch:
  // a queue's end holds a weight heavier than any real one.
  constexpr uint64_t kNone = ~uint64_t{0};
  uint64_t leaf_weight[kMaxSymbols + 1];
  uint64_t inner_weight[kMaxSymbols];
  int parent[2 * kMaxSymbols];
  for (int i = 0; i < used; ++i) leaf_weight[i] = leaves[i] >> 16;
  leaf_weight[used] = kNone;
  int next_leaf = 0, next_inner = 0, made = used;
  auto take = [&](uint64_t* weight) {
    const bool leaf = leaf_weight[next_leaf] <= inner_weight[next_inner];
    const int node = leaf ? next_leaf : used + next_inner;
    *weight = leaf ? leaf_weight[next_leaf] : inner_weight[next_inner];
    next_leaf += leaf;
    next_inner += !leaf;
    return node;
  };
  while (made < 2 * used - 1) {
    inner_weight[made - used] = kNone;  // not made yet
    uint64_t wa, wb;
    const int a = take(&wa);
    const int b = take(&wb);
    inner_weight[made - used] = wa + wb;
    parent[a] = parent[b] = made;
    ++made;
  }
  // Depths from the root down: a parent is always created after its children.
  int depth[2 * kMaxSymbols];
  depth[2 * used - 2] = 0;
  for (int i = 2 * used - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
  std::fill(count, count + kMaxCodeLen + 1, 0);
  for (int i = 0; i < used; ++i) ++count[std::min(depth[i], kMaxCodeLen)];
  return used;
}

// Makes the depth counts of HuffmanDepths a complete code of at most max_len bits: leaves deeper
// than max_len go to max_len, then leaves move down from the deepest non-full level until the
// Kraft sum is exact.
void LimitDepths(uint32_t* count, int max_len) {
  for (int l = max_len + 1; l <= kMaxCodeLen; ++l) {
    count[max_len] += count[l];
    count[l] = 0;
  }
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
}

// Gives the leaves of HuffmanDepths the lengths of the depth counts: the rarest symbols the
// longest codes.
void AssignLengths(const uint64_t* leaves, const uint32_t* count, uint8_t* len) {
  int next = 0;
  for (int l = kMaxCodeLen; l >= 1; --l) {
    for (uint32_t k = 0; k < count[l]; ++k) {
      len[leaves[next++] & 0xFFFF] = static_cast<uint8_t>(l);
    }
  }
}

}  // namespace

int MakeCodeLengths(const uint32_t* freq, int n, int max_len, uint8_t* len) {
  std::fill(len, len + n, 0);
  uint64_t leaves[kMaxSymbols];
  uint32_t count[kMaxCodeLen + 1];
  const int used = HuffmanDepths(freq, n, leaves, count);
  if (used < 2) return used;
  LimitDepths(count, std::min(max_len, kMaxCodeLen));
  AssignLengths(leaves, count, len);
  return used;
}

void MakeCanonicalCodes(const uint8_t* len, int n, uint16_t* code) {
  // Counted in four interleaved tables: runs of one length (zeros, mostly) then do not wait on
  // each other's increments.
  uint32_t counts[4][kMaxCodeLen + 2] = {};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    ++counts[0][len[i]];
    ++counts[1][len[i + 1]];
    ++counts[2][len[i + 2]];
    ++counts[3][len[i + 3]];
  }
  for (; i < n; ++i) ++counts[0][len[i]];
  uint32_t count[kMaxCodeLen + 2];
  for (int l = 0; l < kMaxCodeLen + 2; ++l) {
    count[l] = counts[0][l] + counts[1][l] + counts[2][l] + counts[3][l];
  }
  uint32_t start[kMaxCodeLen + 2] = {};
  count[0] = 0;
  for (int l = 1; l <= kMaxCodeLen; ++l) start[l + 1] = (start[l] + count[l]) << 1;
  // Without a branch: unused symbols (length 0) draw from start[0], and get 0.
  for (int i = 0; i < n; ++i) {
    const uint32_t next = start[len[i]]++;
    code[i] = len[i] != 0 ? static_cast<uint16_t>(next) : 0;
  }
}

namespace {

// Writes the lengths of a small tree (the pre-tree or the position tree) through `put`.
template <class Put>
void PutTreeLengths(const uint8_t* len, int n_sym, int count_bits, int skip_after, Put& put) {
  int n = n_sym;
  while (n > 0 && len[n - 1] == 0) --n;
  put(count_bits, static_cast<uint32_t>(n));
  for (int i = 0; i < n;) {
    const int k = len[i++];
    if (k <= 6) {
      put(3, static_cast<uint32_t>(k));
    } else {
      put(k - 3, (1u << (k - 3)) - 2);  // k-4 ones, then a zero
    }
    if (i == skip_after) {
      // Only the pre-tree: a 2-bit count of zero lengths that follow the third one.
      int zeros = 0;
      while (i < n && i < 6 && len[i] == 0) ++i, ++zeros;
      put(2, static_cast<uint32_t>(zeros));
    }
  }
}

// Writes the literal/length code lengths through the pre-tree, with `put`.
template <class Put>
void PutCodeLengths(const uint8_t* c_len, const uint8_t* t_len, const uint16_t* t_code, Put& put) {
  int n = kNC;
  while (n > 0 && c_len[n - 1] == 0) --n;
  put(kCBits, static_cast<uint32_t>(n));
  auto put_t = [&](int sym) { put(t_len[sym], t_code[sym]); };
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
      put(4, static_cast<uint32_t>(run - 3));
    } else if (run == 19) {
      put_t(0);
      put_t(1);
      put(4, 15);
    } else {
      put_t(2);
      put(kCBits, static_cast<uint32_t>(run - 20));
    }
  }
}

// Frequencies of the pre-tree symbols that PutCodeLengths spends on these lengths. Returns the
// bits it writes after them (the run lengths of zeros).
uint32_t CountPreTree(const uint8_t* c_len, uint32_t* t_freq) {
  std::fill(t_freq, t_freq + kNT, 0);
  uint32_t extra = 0;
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
      extra += 4;
    } else if (run == 19) {
      ++t_freq[0];
      ++t_freq[1];
      extra += 4;
    } else {
      ++t_freq[2];
      extra += kCBits;
    }
  }
  return extra;
}

// Bits of a pre-tree for these symbol frequencies and the codes it spends: its lengths as
// PutTreeLengths writes them (or the single-symbol form) plus each symbol's code.
uint64_t PreTreeBits(const uint32_t* t_freq) {
  uint8_t t_len[kNT];
  if (MakeCodeLengths(t_freq, kNT, kMaxCodeLen, t_len) < 2) return 2 * kTBits;
  uint64_t bits = 0;
  auto count = [&bits](int n, uint32_t) { bits += static_cast<uint64_t>(n); };
  PutTreeLengths(t_len, kNT, kTBits, 3, count);
  for (int i = 0; i < kNT; ++i) bits += uint64_t{t_freq[i]} * t_len[i];
  return bits;
}

// The literal/length code lengths of a block (into c_len[0..c_n)), chosen for the fewest bits of
// codes and lengths together. Each length written costs its pre-tree code, and a code with few
// distinct lengths has a cheaper pre-tree: limiting the Huffman code to fewer than 16 bits often
// saves more in the tree than it adds to the codes (most in small blocks, whose rare symbols
// would otherwise each take a length of their own). Every limit from 16 down to what the symbols
// in use need is priced exactly; the first of the cheapest wins. Returns the symbols in use.
int ChooseCodeLengths(const uint32_t* c_freq, int c_n, uint8_t* c_len) {
  std::fill(c_len, c_len + c_n, 0);
  uint64_t leaves[kMaxSymbols];
  uint32_t depths[kMaxCodeLen + 1];
  const int used = HuffmanDepths(c_freq, c_n, leaves, depths);
  if (used < 2) return used;
  // The zero runs depend only on which symbols are used: count them once (the counts of the
  // lengths are set for each limit below).
  for (int i = 0; i < used; ++i) c_len[leaves[i] & 0xFFFF] = 1;
  uint32_t t_freq[kNT];
  const uint32_t run_bits = CountPreTree(c_len, t_freq);
  // Frequencies of the leaves from the rarest, summed, for the code bits of each limit.
  uint64_t below[kMaxSymbols + 1];
  below[0] = 0;
  for (int i = 0; i < used; ++i) below[i + 1] = below[i] + (leaves[i] >> 16);
  // Limits at or past the deepest leaf give the Huffman code itself.
  int deepest = kMaxCodeLen;
  while (depths[deepest] == 0) --deepest;
  uint64_t best_bits = UINT64_MAX;
  uint32_t best[kMaxCodeLen + 1];
  uint32_t count[kMaxCodeLen + 1];
  for (int max_len = deepest; max_len >= 1 && (1 << max_len) >= used; --max_len) {
    std::copy(depths, depths + kMaxCodeLen + 1, count);
    LimitDepths(count, max_len);
    uint64_t bits = run_bits;
    int next = 0;
    for (int l = max_len; l >= 1; --l) {
      bits += static_cast<uint64_t>(l) * (below[next + count[l]] - below[next]);
      next += static_cast<int>(count[l]);
      t_freq[l + 2] = count[l];
    }
    for (int l = max_len + 1; l <= kMaxCodeLen; ++l) t_freq[l + 2] = 0;
    bits += PreTreeBits(t_freq);
    if (bits < best_bits) {
      best_bits = bits;
      std::copy(count, count + kMaxCodeLen + 1, best);
    }
  }
  AssignLengths(leaves, best, c_len);
  return used;
}

// Builds the three trees of a block (lengths and codes into c_len[kNC], c_code[kNC], p_len[kNP],
// p_code[kNP]) and writes them through `put` (the pre-tree, the literal/length lengths through
// it, the position tree), each in its single-symbol form when it has one symbol.
template <class Put>
void PutTrees(const uint32_t* c_freq, const uint32_t* p_freq, uint8_t* c_len, uint16_t* c_code,
              uint8_t* p_len, uint16_t* p_code, Put& put) {
  // Symbols past the last one in use (long lengths, in most blocks) need neither a length nor
  // a code.
  int c_n = kNC;
  while (c_n > 0 && c_freq[c_n - 1] == 0) --c_n;
  std::fill(c_len + c_n, c_len + kNC, 0);
  const int c_used = ChooseCodeLengths(c_freq, c_n, c_len);
  const int p_used = MakeCodeLengths(p_freq, kNP, kMaxCodeLen, p_len);
  MakeCanonicalCodes(c_len, c_n, c_code);
  MakeCanonicalCodes(p_len, kNP, p_code);
  if (c_used < 2) {
    // One literal/length symbol: its code is empty, and so is the pre-tree.
    const int only = static_cast<int>(
        std::find_if(c_freq, c_freq + kNC, [](uint32_t f) { return f != 0; }) - c_freq);
    put(kTBits, 0);
    put(kTBits, 0);
    put(kCBits, 0);
    put(kCBits, static_cast<uint32_t>(only));
  } else {
    uint32_t t_freq[kNT];
    CountPreTree(c_len, t_freq);
    uint8_t t_len[kNT];
    uint16_t t_code[kNT];
    const int t_used = MakeCodeLengths(t_freq, kNT, kMaxCodeLen, t_len);
    MakeCanonicalCodes(t_len, kNT, t_code);
    if (t_used < 2) {
      const int only = static_cast<int>(
          std::find_if(t_freq, t_freq + kNT, [](uint32_t f) { return f != 0; }) - t_freq);
      put(kTBits, 0);
      put(kTBits, static_cast<uint32_t>(only));
    } else {
      PutTreeLengths(t_len, kNT, kTBits, 3, put);
    }
    PutCodeLengths(c_len, t_len, t_code, put);
  }
  if (p_used < 2) {
    int only = 0;
    for (int i = 0; i < kNP; ++i) {
      if (p_freq[i] != 0) only = i;
    }
    put(kPBits, 0);
    put(kPBits, static_cast<uint32_t>(only));
  } else {
    PutTreeLengths(p_len, kNP, kPBits, -1, put);
  }
}

}  // namespace

uint64_t ExactBlockBits(const uint32_t* c_freq, const uint32_t* p_freq) {
  uint8_t c_len[kNC], p_len[kNP];
  uint16_t c_code[kNC], p_code[kNP];
  uint64_t bits = 16;
  auto count = [&bits](int n, uint32_t) { bits += static_cast<uint64_t>(n); };
  PutTrees(c_freq, p_freq, c_len, c_code, p_len, p_code, count);
  for (int i = 0; i < kNC; ++i) bits += uint64_t{c_freq[i]} * c_len[i];
  for (int i = 0; i < kNP; ++i) bits += uint64_t{p_freq[i]} * p_len[i];
  return bits;
}

void PutBlockTrees(const uint32_t* c_freq, const uint32_t* p_freq, uint8_t* c_len, uint16_t* c_code,
                   uint8_t* p_len, uint16_t* p_code,
                   const std::function<void(int n, uint32_t value)>& put) {
  PutTrees(c_freq, p_freq, c_len, c_code, p_len, p_code, put);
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
  // The origin the next encoder takes, past every table entry (negative: the tables need
  // clearing).
  int32_t origin = -1;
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
    : sink_(std::move(sink)), params_(params), c_freq_(kNC, 0), p_freq_(kNP, 0) {
  params_.max_block_codes = std::clamp(params_.max_block_codes, 1, kMaxBlockCodes);
  params_.nice_length = std::clamp(params_.nice_length, kMinMatch, kMaxMatch);
  params_.max_chain = std::max(params_.max_chain, 1);
  params_.priced_nice_length = std::clamp(params_.priced_nice_length, kMinMatch, kMaxMatch);
  params_.priced_chain = std::max(params_.priced_chain, 1);
  int32_t origin = -1;
  if (std::unique_ptr<Spare> spare = TakeSpare()) {
    buf_ = std::move(spare->buf);
    head_ = std::move(spare->head);
    prev_ = std::move(spare->prev);
    chunk_ = std::move(spare->chunk);
    syms_ = std::move(spare->syms);
    positions_ = std::move(spare->positions);
    out_ = std::move(spare->out);
    origin = spare->origin;
  } else {
    // Zeroed once: match compares read a few bytes past the data.
    buf_.reset(new uint8_t[kBufSize + kBufSlack]());
    head_.resize(kHashSize + kNearSize);
    prev_.reset(new uint16_t[kWindow]);
    out_.reset(new uint8_t[kOutBufSize + kOutSlack]);
  }
  if (origin < 0) {
    std::fill(head_.begin(), head_.end(), kNoPosition);
    origin = 0;
  }
  origin_ = origin;
  // Room for a whole block of codes.
  syms_.resize(kMaxBlockCodes);
  positions_.resize(kMaxBlockCodes);
  max_codes_ = static_cast<size_t>(params_.max_block_codes);
  // Slack after the data: the hash reads a byte beyond the three it uses.
  std::memset(buf_.get() + kBufSize, 0, kBufSlack);
  if (params_.priced_parse) {
    // The priced parse's prices and trial counts (the lazy parse, and each member of an archive
    // of small files, goes without them).
    c_price_.resize(kNC);
    p_price_.resize(kNP);
    stat_c_.assign(kNC, 0);
    stat_p_.assign(kNP, 0);
    StartPriced();
  }
}

LzhEncoder::~LzhEncoder() {
  const std::lock_guard<std::mutex> lock(g_spare_mutex);
  if (g_spare) return;
  auto spare = std::make_unique<Spare>();
  // The next encoder's origin: more than a window past every entry this one made (offsets into
  // buf_ stay below end_ - base_), so its positions find none of them.
  const int64_t next_origin = origin_ + (end_ - base_) + kWindow + 1;
  spare->origin = next_origin < kMaxOrigin ? static_cast<int32_t>(next_origin) : -1;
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
  // The chains hash four bytes: the last positions' hashes read a zero past the data, not what
  // an earlier input left in the buffer.
  std::memset(&buf_[end_ - base_], 0, 4);
  Process(true);
  TakeStepCounts();
  finishing_ = true;
  if (params_.priced_parse) {
    WritePricedBlocks(n_codes_);
  } else {
    WriteBlock(n_codes_);
  }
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
  // Heads are offsets into buf_: move them along, dropping what fell out (and what an earlier
  // encoder left). The links are distances and stay as they are.
  const int32_t shift = static_cast<int32_t>(keep_from - base_);
  const int32_t kept = origin_ + shift;
  for (int32_t& v : head_) v = v >= kept ? v - shift : kNoPosition;
  base_ = keep_from;
}

// Makes `pos` (its table entry `entry`, its four bytes `v`) the newest position of its chain;
// returns the distance back to the one before it (beyond the window: none).
inline int32_t LzhEncoder::Chain(int64_t pos, int32_t entry, uint32_t v) {
  const uint32_t h = Hash4(v);
  const int32_t distance = entry - head_[h];
  prev_[pos & (kWindow - 1)] = distance <= kWindow ? static_cast<uint16_t>(distance) : 0;
  head_[h] = entry;
  return distance;
}

// Hashes positions [from, to) that are not searched (inside a match, or skipped).
void LzhEncoder::InsertRange(int64_t from, int64_t to) {
  to = std::min(to, end_ - kMinMatch + 1);
  for (int64_t p = from; p < to; ++p) {
    const int32_t at = static_cast<int32_t>(p - base_);
    const uint32_t v = Load32(&buf_[at]);
    head_[kHashSize + Hash3(v)] = at + origin_;
    Chain(p, at + origin_, v);
  }
}

void LzhEncoder::Process(bool flush) {
  if (params_.priced_parse) {
    ProcessPriced(flush);
  } else {
    ProcessLazy(flush);
  }
}

// The longest match at `pos` longer than `prev_length`, from the near table's position `near`
// back and the chain from the position `candidate` back (distances; beyond the window: none);
// 0 when there is none.
inline int LzhEncoder::LongestMatch(int64_t pos, int32_t candidate, int32_t near, int prev_length,
                                    int* distance) {
  const int max_len = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - pos));
  if (prev_length >= max_len) return 0;
  const int nice = std::min(params_.nice_length, max_len);
  int chain = params_.max_chain;
  if (prev_length >= params_.good_length) chain >>= 2;
  const int32_t cur = static_cast<int32_t>(pos - base_);
  const uint8_t* const window = buf_.get();
  const uint8_t* const scan = window + cur;
  const uint32_t scan_start = Load32(scan);
  int best = std::max(prev_length, kMinMatch - 1);
  int best_distance = 0;
  if (best < kMinMatch) {
    // The nearest position with the same three bytes: the only 3-byte match worth its codes
    // (the chains hash four bytes).
    const int32_t d = near;
    if (d <= near_distance_ && d > 0 && ((Load32(scan - d) ^ scan_start) & kFirst3) == 0) {
      best = MatchLength(scan - d, scan, max_len);
      best_distance = d;
      if (best >= nice) {
        *distance = best_distance;
        return best;
      }
    }
  }
  // A candidate can be longer only if it matches the four bytes ending at index `best`; the
  // chains hold 4-byte matches, so the first of them needs four equal bytes too.
  int probe = std::max(best, kMinMatch) - 3;
  uint32_t scan_end = Load32(scan + probe);
  // The chain is walked by distance: each link adds to it, and an empty link (0) or a head
  // without a position puts it beyond the window, which ends the walk.
  const uint16_t* const links = prev_.get();
  int32_t d = candidate;
  while (d <= kWindow && chain-- > 0) {
    const uint8_t* m = scan - d;
    const uint32_t delta = links[(pos - d) & (kWindow - 1)];
    if (Load32(m + probe) == scan_end && Load32(m) == scan_start) {
      const int len = MatchLength(m, scan, max_len);
      if (len > best) {
        best = len;
        best_distance = d;
        if (len >= nice) break;
        probe = best - 3;
        scan_end = Load32(scan + probe);
      }
    }
    d = delta != 0 ? d + static_cast<int32_t>(delta) : kWindow + 1;
  }
  if (best_distance == 0) return 0;
  *distance = best_distance;
  return best;
}

// One-step lazy matching: a match found at one position is emitted only when the next position
// does not find a longer one. The state lives in locals during the loop (stores into the tables
// would otherwise make the compiler reload every member) and goes back to the members on exit.
void LzhEncoder::ProcessLazy(bool flush) {
  const uint8_t* const window = buf_.get();
  int32_t* const near_table = &head_[kHashSize];
  const int64_t base = base_;
  const int32_t origin = origin_;
  const int64_t end = end_;
  // Without flush, parsing stops while a longest match could still reach past the data.
  const int64_t stop = flush ? end : end - (kMaxMatch + kMinMatch);
  const int max_lazy = params_.max_lazy;
  const int max_insert = params_.max_insert;
  int64_t pos = strstart_;
  int prev_length = prev_length_;
  int prev_distance = prev_distance_;
  bool match_available = match_available_;
  int misses = misses_;
  bool stopped = false;  // left for the caller to decide on data that does not pack
  while (!failed_ && pos < stop) {
    int match_length = kMinMatch - 1;
    int match_distance = 0;
    if (end - pos >= kMinMatch) {
      const int32_t at = static_cast<int32_t>(pos - base);
      const uint32_t v = Load32(window + at);
      const int32_t entry = at + origin;
      int32_t* const near_slot = near_table + Hash3(v);
      const int32_t near = entry - *near_slot;
      *near_slot = entry;
      const int32_t candidate = Chain(pos, entry, v);
      if ((candidate <= kWindow || near <= near_distance_) && prev_length < max_lazy) {
        const int len = LongestMatch(pos, candidate, near, prev_length, &match_distance);
        if (len > 0) match_length = len;
      }
    }

    if (prev_length >= kMinMatch && match_length <= prev_length) {
      EmitMatch(prev_length, prev_distance);
      // The match covers pos-1 .. pos-2+prev_length; pos is hashed already. Past a limit only
      // its last positions are hashed (the ones later data reaches).
      const int64_t match_end = pos - 1 + prev_length;
      InsertRange(std::max(pos + 1, match_end - max_insert), match_end);
      pos = match_end;
      match_available = false;
      prev_length = kMinMatch - 1;
    } else {
      if (match_available) EmitLiteral(window[pos - 1 - base]);
      match_available = true;
      prev_length = match_length;
      prev_distance = match_distance;
      ++pos;
      if (match_length >= kMinMatch) {
        misses = 0;
      } else if (++misses > kSkipAfter) {
        // Data that has found no match for a while (packed already, noise): search only every
        // few positions, more sparsely the longer it goes on; the others are plain literals.
        // They still go into the chains, so a repeat of them is found at the next search.
        const int64_t skip = std::min<int64_t>(std::min(misses >> kSkipShift, kMaxSkip), end - pos);
        EmitLiteral(window[pos - 1 - base]);
        for (int64_t i = 0; i < skip; ++i) EmitLiteral(window[pos + i - base]);
        InsertRange(pos, pos + skip);
        pos += skip;
        match_available = false;
        prev_length = kMinMatch - 1;
      }
    }
    if (!probed_ && pos >= static_cast<int64_t>(kProbeBytes)) {
      strstart_ = pos;
      Probe();
      if (incompressible_ && !flush) {
        stopped = true;
        break;
      }
    }
  }
  if (flush && !stopped && !failed_) {
    if (match_available) EmitLiteral(window[pos - 1 - base]);
    match_available = false;
    prev_length = kMinMatch - 1;
  }
  strstart_ = pos;
  prev_length_ = prev_length;
  prev_distance_ = prev_distance;
  match_available_ = match_available;
  misses_ = misses;
}

// Adds the frequencies of codes [from, to) of the block to c_freq and p_freq.
void LzhEncoder::CountCodes(size_t from, size_t to, uint32_t* c_freq, uint32_t* p_freq) const {
  // Without a branch: a literal's position is 0 and adds 0 to p_freq[0].
  for (size_t i = from; i < to; ++i) {
    const int sym = syms_[i];
    ++c_freq[sym];
    p_freq[BitLength(positions_[i])] += static_cast<uint32_t>(sym >> 8);
  }
}

// Makes c_freq[kNC] and p_freq[kNP] the frequencies of the block's counted codes, with no codes
// counted after them (a new step).
void LzhEncoder::SetBlockFreq(const uint32_t* c_freq, const uint32_t* p_freq) {
  std::copy(c_freq, c_freq + kNC, c_freq_.begin());
  std::copy(p_freq, p_freq + kNP, p_freq_.begin());
  std::fill(std::begin(step_c_), std::end(step_c_), 0);
  std::fill(std::begin(step_p_), std::end(step_p_), 0);
}

// Adds the step in hand to the block's counted codes (all the block's codes are counted then).
void LzhEncoder::TakeStepCounts() {
  for (int i = 0; i < kNC; ++i) c_freq_[i] += step_c_[i];
  for (int i = 0; i < kNP; ++i) p_freq_[i] += step_p_[i];
  std::fill(std::begin(step_c_), std::end(step_c_), 0);
  std::fill(std::begin(step_p_), std::end(step_p_), 0);
  counted_ = n_codes_;
}

// The frequencies of all codes of the block in hand, into c_freq[kNC] and p_freq[kNP].
void LzhEncoder::BlockCounts(uint32_t* c_freq, uint32_t* p_freq) const {
  for (int i = 0; i < kNC; ++i) c_freq[i] = c_freq_[i] + step_c_[i];
  for (int i = 0; i < kNP; ++i) p_freq[i] = p_freq_[i] + step_p_[i];
}

// Whether the data packs: the bits written so far plus an estimate of the block in hand,
// against the bits of the input parsed.
void LzhEncoder::Probe() {
  probed_ = true;
  uint32_t c_freq[kNC], p_freq[kNP];
  BlockCounts(c_freq, p_freq);
  uint64_t bits = packed_size() * 8 + static_cast<uint64_t>(bit_count_);
  bits += BlockBits(c_freq, p_freq);
  for (size_t i = 0; i < n_codes_; ++i) {
    if (syms_[i] >= 256) {
      const int b = BitLength(positions_[i]);
      if (b > 1) bits += static_cast<uint64_t>(b - 1);
    }
  }
  incompressible_ = bits >= static_cast<uint64_t>(strstart_) * 8;
}

// Blocks end where the statistics change: every kSplitStep codes the codes since the last step
// are weighed as a block of their own against keeping them in the current one. The block's
// frequencies are counted here, a step at a time, rather than at each code.
void LzhEncoder::AfterEmit() {
  const size_t n = n_codes_;
  if (n >= max_codes_) {
    TakeStepCounts();
    if (params_.priced_parse) {
      WritePricedBlocks(n);
    } else {
      WriteBlock(n);
    }
    return;
  }
  if (n % kSplitStep != 0) return;
  if (params_.priced_parse) {
    EndBlockExactly();
    return;
  }
  // Codes [0, n - kSplitStep) are counted in c_freq_ and p_freq_, the step after them in step_c_
  // and step_p_.
  if (n > kSplitStep) {
    uint32_t merged_c[kNC], merged_p[kNP];
    BlockCounts(merged_c, merged_p);
    const uint64_t merged = BlockBits(merged_c, merged_p);
    const uint64_t split = BlockBits(c_freq_.data(), p_freq_.data()) + BlockBits(step_c_, step_p_);
    if (split < merged) {
      WriteBlock(n - kSplitStep);
      SetBlockFreq(step_c_, step_p_);
      counted_ = n_codes_;
      return;
    }
    SetBlockFreq(merged_c, merged_p);
  } else {
    TakeStepCounts();
  }
  counted_ = n;
}

// The priced parse's block ends: with the block in hand at a multiple of kSplitStep codes, an end
// at each of the last kLookBack steps (the codes before and after it as two blocks) is weighed
// against none. The quick estimate picks the most promising end; the exact sizes of the trees and
// codes as written decide whether to take it (the estimate alone misplaces ends when trees are a
// large part of a block). The priced parse spends far more time per code than these trees cost.
void LzhEncoder::EndBlockExactly() {
  constexpr size_t kLookBack = 4;
  const size_t n = n_codes_;
  uint32_t total_c[kNC], total_p[kNP];
  BlockCounts(total_c, total_p);
  int64_t best_gain = 0;
  size_t best_end = 0;
  const uint64_t whole_estimate = BlockBits(total_c, total_p);
  uint32_t suffix_c[kNC] = {}, suffix_p[kNP] = {};
  uint32_t prefix_c[kNC], prefix_p[kNP];
  uint32_t best_c[kNC], best_p[kNP];
  for (size_t j = 1; j <= kLookBack && j * kSplitStep < n; ++j) {
    const size_t end = n - j * kSplitStep;
    CountCodes(end, end + kSplitStep, suffix_c, suffix_p);
    for (int i = 0; i < kNC; ++i) prefix_c[i] = total_c[i] - suffix_c[i];
    for (int i = 0; i < kNP; ++i) prefix_p[i] = total_p[i] - suffix_p[i];
    const int64_t gain =
        static_cast<int64_t>(whole_estimate) -
        static_cast<int64_t>(BlockBits(prefix_c, prefix_p) + BlockBits(suffix_c, suffix_p));
    if (best_end == 0 || gain > best_gain) {
      best_gain = gain;
      best_end = end;
      std::copy(suffix_c, suffix_c + kNC, best_c);
      std::copy(suffix_p, suffix_p + kNP, best_p);
    }
  }
  if (best_end != 0) {
    for (int i = 0; i < kNC; ++i) prefix_c[i] = total_c[i] - best_c[i];
    for (int i = 0; i < kNP; ++i) prefix_p[i] = total_p[i] - best_p[i];
    if (ExactBlockBits(prefix_c, prefix_p) + ExactBlockBits(best_c, best_p) >=
        ExactBlockBits(total_c, total_p)) {
      best_end = 0;
    }
  }
  if (best_end == 0) {
    SetBlockFreq(total_c, total_p);
    counted_ = n;
    return;
  }
  // WriteBlock takes c_freq_ and p_freq_ as the counts of exactly the codes it writes.
  SetBlockFreq(prefix_c, prefix_p);
  WritePricedBlocks(best_end);
  SetBlockFreq(best_c, best_p);
  counted_ = n_codes_;
}

// The priced parse's block, once its end is known: codes [0, count) (c_freq_ and p_freq_ hold
// exactly their counts) written as one block or as several. EndBlockExactly looks only a few
// steps back at each step; inside the finished block a stretch of other statistics (a few
// hundred codes of a table, a list, a block's tail) often pays for trees of its own, which
// SplitPricedBlock finds.
void LzhEncoder::WritePricedBlocks(size_t count) {
  constexpr int kMaxEnds = kMaxBlockCodes / kSplitGrain + 1;
  size_t ends[kMaxEnds];
  int n_ends = 0;
  SplitPricedBlock(0, count, c_freq_.data(), p_freq_.data(), 0, ends, &n_ends);
  size_t done = 0;
  for (int k = 0; k < n_ends; ++k) {
    uint32_t c_freq[kNC] = {}, p_freq[kNP] = {};
    CountCodes(0, ends[k] - done, c_freq, p_freq);
    SetBlockFreq(c_freq, p_freq);
    WriteBlock(ends[k] - done);
    done = ends[k];
  }
  if (n_ends != 0) {
    uint32_t c_freq[kNC] = {}, p_freq[kNP] = {};
    CountCodes(0, count - done, c_freq, p_freq);
    SetBlockFreq(c_freq, p_freq);
  }
  WriteBlock(count - done);
}

// Where to split codes [from, to) of the block in hand (counts c_freq, p_freq) into blocks:
// the split at a multiple of kSplitGrain codes that the quick estimate likes best (in a long
// part, near the best of the multiples of kCoarse: every fine step there cost about 3 % more of
// the priced parse's instructions on binaries for 0.005 % of size), taken when the exact sizes
// of the two blocks beat the whole, then each half again (to kMaxSplitDepth levels). Appends the
// ends, in order, to ends[*n_ends].
void LzhEncoder::SplitPricedBlock(size_t from, size_t to, const uint32_t* c_freq,
                                  const uint32_t* p_freq, int depth, size_t* ends,
                                  int* n_ends) const {
  constexpr int kMaxSplitDepth = 12;
  // A long part is scanned in coarse steps first, then in fine ones around the best of those.
  constexpr size_t kCoarse = 4 * kSplitGrain;
  if (to - from < 2 * kSplitGrain || depth == kMaxSplitDepth) return;
  uint32_t prefix_c[kNC], prefix_p[kNP];
  uint32_t suffix_c[kNC], suffix_p[kNP];
  // The best split by the estimate among from + k * step in (first, last], prefix counts from
  // `first`.
  auto scan = [&](size_t first, size_t last, size_t step, uint64_t* best_estimate) {
    std::fill(prefix_c, prefix_c + kNC, 0);
    std::fill(prefix_p, prefix_p + kNP, 0);
    CountCodes(from, first, prefix_c, prefix_p);
    size_t best = 0;
    for (size_t at = first + step; at <= last && at < to; at += step) {
      CountCodes(at - step, at, prefix_c, prefix_p);
      for (int i = 0; i < kNC; ++i) suffix_c[i] = c_freq[i] - prefix_c[i];
      for (int i = 0; i < kNP; ++i) suffix_p[i] = p_freq[i] - prefix_p[i];
      const uint64_t estimate = BlockBits(prefix_c, prefix_p) + BlockBits(suffix_c, suffix_p);
      if (estimate < *best_estimate) {
        *best_estimate = estimate;
        best = at;
      }
    }
    return best;
  };
  uint64_t best_estimate = BlockBits(c_freq, p_freq);
  size_t best_at;
  if (to - from <= 2 * kCoarse) {
    best_at = scan(from, to, kSplitGrain, &best_estimate);
  } else {
    uint64_t coarse_estimate = UINT64_MAX;
    const size_t coarse = scan(from, to, kCoarse, &coarse_estimate);
    best_at = scan(coarse - kCoarse, coarse + kCoarse, kSplitGrain, &best_estimate);
  }
  if (best_at == 0) return;
  std::fill(prefix_c, prefix_c + kNC, 0);
  std::fill(prefix_p, prefix_p + kNP, 0);
  CountCodes(from, best_at, prefix_c, prefix_p);
  for (int i = 0; i < kNC; ++i) suffix_c[i] = c_freq[i] - prefix_c[i];
  for (int i = 0; i < kNP; ++i) suffix_p[i] = p_freq[i] - prefix_p[i];
  if (ExactBlockBits(prefix_c, prefix_p) + ExactBlockBits(suffix_c, suffix_p) >=
      ExactBlockBits(c_freq, p_freq)) {
    return;
  }
  SplitPricedBlock(from, best_at, prefix_c, prefix_p, depth + 1, ends, n_ends);
  ends[(*n_ends)++] = best_at;
  SplitPricedBlock(best_at, to, suffix_c, suffix_p, depth + 1, ends, n_ends);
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
// The codes after them move to the front. The bit output lives in locals during the loop (stores
// into the output buffer would otherwise make the compiler reload the members at every code).
// How far a 3-byte match pays, at the code lengths of a block just built: the farthest distance
// whose match (length code, position code and its extra bits) costs fewer bits than three of
// the block's literals on average. Codes the block did not use are priced as its rarest ones.
int LzhEncoder::NearDistance(const Trees& t, const uint32_t* c_freq) {
  uint64_t literal_bits = 0, literals = 0;
  int longest_c = 0, longest_p = 0;
  for (int i = 0; i < kNC; ++i) {
    if (i < 256) {
      literal_bits += uint64_t{c_freq[i]} * t.c_len[i];
      literals += c_freq[i];
    }
    longest_c = std::max<int>(longest_c, t.c_len[i]);
  }
  for (int i = 0; i < kNP; ++i) longest_p = std::max<int>(longest_p, t.p_len[i]);
  // A single-symbol tree has no lengths: nothing to go by.
  if (literals == 0 || longest_c == 0 || longest_p == 0) return near_distance_;
  const int length_bits = t.c_len[256] != 0 ? t.c_len[256] : longest_c;
  int distance = 0;
  for (int b = 1; b < kNP; ++b) {
    const int position_bits = (t.p_len[b] != 0 ? t.p_len[b] : longest_p) + (b > 1 ? b - 1 : 0);
    // Whole bits against the literals' sum, both times the literal count.
    if (static_cast<uint64_t>(length_bits + position_bits) * literals < 3 * literal_bits) {
      distance = 1 << b;
    }
  }
  return std::min(distance, kWindow);
}

void LzhEncoder::WriteBlock(size_t count) {
  if (count == 0) return;
  PutBits(16, static_cast<uint32_t>(count));
  Trees t;
  WriteTrees(c_freq_.data(), p_freq_.data(), &t);
  // The last block's code lengths have no parse left to guide.
  if (!finishing_) near_distance_ = NearDistance(t, c_freq_.data());
  // Each code goes out whole (its literal/length code, and for a match the position code and
  // its extra bits: at most 44 bits), then the whole bytes of the accumulator with one 8-byte
  // store, so fewer than 8 bits stay pending and the next code always fits. A literal's position
  // is 0: its entry of the position table (`p_table[0]`) adds nothing.
  struct PositionCode {
    uint32_t code;  // the position code, shifted past its extra bits
    uint32_t extra_mask;
    int bits;  // code and extra bits
  };
  PositionCode p_table[2 * 16] = {};
  for (int b = 0; b < kNP; ++b) {
    const int extra = b > 1 ? b - 1 : 0;
    p_table[16 + b] = {static_cast<uint32_t>(t.p_code[b]) << extra, (1u << extra) - 1,
                       t.p_len[b] + extra};
  }
  uint64_t acc = bit_acc_;
  int acc_bits = bit_count_;
  uint8_t* const out = out_.get();
  size_t out_len = out_len_;
  // Whole bytes out first: PutBits leaves up to 31 bits pending.
  while (acc_bits >= 8) {
    acc_bits -= 8;
    out[out_len++] = static_cast<uint8_t>(acc >> acc_bits);
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t sym = syms_[i];
    const uint32_t pos = positions_[i];
    const PositionCode& p = p_table[((sym >> 8) << 4) | static_cast<uint32_t>(BitLength(pos))];
    const int n = t.c_len[sym] + p.bits;
    const uint64_t value = (uint64_t{t.c_code[sym]} << p.bits) | p.code | (pos & p.extra_mask);
    acc = (acc << n) | value;
    acc_bits += n;
    // The pending bits at the top of the word, most significant first; bytes past the whole
    // ones are overwritten by the next store.
    const uint64_t word = acc << ((64 - acc_bits) & 63);
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      const uint64_t swapped = __builtin_bswap64(word);
      std::memcpy(out + out_len, &swapped, 8);
    } else {
      std::memcpy(out + out_len, &word, 8);
    }
    out_len += static_cast<size_t>(acc_bits >> 3);
    acc_bits &= 7;
    if (out_len >= kOutBufSize) {
      out_len_ = out_len;
      FlushOutput();
      out_len = out_len_;
    }
  }
  bit_acc_ = acc;
  bit_count_ = acc_bits;
  out_len_ = out_len;
  const size_t rest = n_codes_ - count;
  std::copy(syms_.begin() + static_cast<std::ptrdiff_t>(count),
            syms_.begin() + static_cast<std::ptrdiff_t>(n_codes_), syms_.begin());
  std::copy(positions_.begin() + static_cast<std::ptrdiff_t>(count),
            positions_.begin() + static_cast<std::ptrdiff_t>(n_codes_), positions_.begin());
  n_codes_ = rest;
  counted_ = 0;
  std::fill(c_freq_.begin(), c_freq_.end(), 0);
  std::fill(p_freq_.begin(), p_freq_.end(), 0);
}

// Builds the three trees of a block into `t` and writes them.
void LzhEncoder::WriteTrees(const uint32_t* c_freq, const uint32_t* p_freq, Trees* t) {
  auto put = [this](int n, uint32_t value) { PutBits(n, value); };
  PutTrees(c_freq, p_freq, t->c_len, t->c_code, t->p_len, t->p_code, put);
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

// Hands the output buffer to the sink; after a failure of the sink the bytes are dropped (the
// block being written still runs to its end, and the buffer must not overflow meanwhile).
void LzhEncoder::FlushOutput() {
  if (out_len_ == 0) return;
  if (!failed_ && !sink_(out_.get(), out_len_)) failed_ = true;
  flushed_ += out_len_;
  out_len_ = 0;
}

}  // namespace tarvo::lzh
