// Huffman code lengths and the trees of a -lh5- block (LzhTrees.h).
#include "archiver/LzhTrees.h"

#include <algorithm>
#include <cstring>

namespace tarvo::lzh {
namespace {

constexpr int kMaxSymbols = 512;  // the largest alphabet MakeCodeLengths takes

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
    // In the last pass no digit exceeds the largest key's (small blocks take only that pass).
    const int top = (largest >> (shift + 8)) == 0 ? static_cast<int>(largest >> shift) : 255;
    for (int d = 0; d < top; ++d) start[d + 1] += start[d];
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
  // overwrites a symbol of frequency 0). Eight unused symbols in a row (the control characters,
  // the upper half of the bytes, long lengths in most blocks) are passed over at once.
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint32_t any = 0;
    for (int k = 0; k < 8; ++k) any |= freq[i + k];
    if (any == 0) continue;
    for (int k = i; k < i + 8; ++k) {
      leaves[used] = (uint64_t{freq[k]} << 16) | static_cast<uint32_t>(k);
      used += freq[k] != 0;
    }
  }
  for (; i < n; ++i) {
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
  uint32_t count[kMaxCodeLen + 1];
  for (int l = 0; l <= kMaxCodeLen; ++l) {
    count[l] = counts[0][l] + counts[1][l] + counts[2][l] + counts[3][l];
  }
  MakeCanonicalCodesOfCounts(len, n, count, code);
}

void MakeCanonicalCodesOfCounts(const uint8_t* len, int n, const uint32_t* count, uint16_t* code) {
  uint32_t start[kMaxCodeLen + 2] = {};
  for (int l = 1; l <= kMaxCodeLen; ++l) start[l + 1] = (start[l] + count[l]) << 1;
  // Without a branch: unused symbols (length 0) draw from start[0], and get 0. Eight unused
  // symbols in a row get their zeros at once.
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t lengths;
    std::memcpy(&lengths, len + i, 8);
    if (lengths == 0) {
      std::fill(code + i, code + i + 8, 0);
      continue;
    }
    for (int k = i; k < i + 8; ++k) {
      const uint32_t next = start[len[k]]++;
      code[k] = len[k] != 0 ? static_cast<uint16_t>(next) : 0;
    }
  }
  for (; i < n; ++i) {
    const uint32_t next = start[len[i]]++;
    code[i] = len[i] != 0 ? static_cast<uint16_t>(next) : 0;
  }
}

namespace {

// CountPreTree of the lengths c_len[0..n), the last of them not 0.
uint32_t CountPreTreeOf(const uint8_t* c_len, int n, uint32_t* t_freq) {
  std::fill(t_freq, t_freq + kNT, 0);
  uint32_t extra = 0;
  for (int i = 0; i < n;) {
    const int k = c_len[i++];
    if (k != 0) {
      ++t_freq[k + 2];
      continue;
    }
    const int run_end = ZeroRunEnd(c_len, i, n);
    const int run = run_end - i + 1;
    i = run_end;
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

}  // namespace

uint32_t CountPreTree(const uint8_t* c_len, uint32_t* t_freq) {
  int n = kNC;
  while (n > 0 && c_len[n - 1] == 0) --n;
  return CountPreTreeOf(c_len, n, t_freq);
}

namespace {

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

}  // namespace

int ChooseCodeLengths(const uint32_t* c_freq, int c_n, uint8_t* c_len, uint32_t* t_freq) {
  std::fill(c_len, c_len + c_n, 0);
  uint64_t leaves[kMaxSymbols];
  uint32_t depths[kMaxCodeLen + 1];
  const int used = HuffmanDepths(c_freq, c_n, leaves, depths);
  if (used < 2) return used;
  // The zero runs depend only on which symbols are used: count them once (the counts of the
  // lengths are set for each limit below).
  for (int i = 0; i < used; ++i) c_len[leaves[i] & 0xFFFF] = 1;
  int last = c_n;
  while (c_len[last - 1] == 0) --last;
  const uint32_t run_bits = CountPreTreeOf(c_len, last, t_freq);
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
  for (int l = 1; l <= kMaxCodeLen; ++l) t_freq[l + 2] = best[l];
  return used;
}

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

}  // namespace tarvo::lzh
