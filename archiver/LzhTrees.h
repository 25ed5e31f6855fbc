// The trees of a -lh5- block: how the packer builds its code lengths and writes them. Shared by
// the packer's source files (LzhTrees.cpp builds the lengths and counts the bits, LzhEncoder.cpp
// writes the trees before each block's codes) and its tests; not for other callers.
//
// A block's trees, in order: the pre-tree (the code of the literal/length code lengths), the
// literal/length code lengths written through it (runs of zero lengths shortened), the position
// tree; a tree of one symbol is written in its single-symbol form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvo::lzh {

constexpr int kNC = 510;  // literal/length alphabet: 256 literals, lengths 3..256
constexpr int kNP = 14;   // position alphabet: bit lengths 0..13 of (distance - 1)
constexpr int kNT = 19;   // pre-tree alphabet
constexpr int kMaxCodeLen = 16;
// Bits of the symbol counts at the head of each tree.
constexpr int kCBits = 9;
constexpr int kPBits = 4;
constexpr int kTBits = 5;

// Builds code lengths (at most `max_len` bits, a complete code) for `freq[0..n)`, n <= 512 and
// max_len <= 16 (the -lh5- alphabets and code lengths). Symbols with frequency 0 get length 0.
// Returns the number of symbols in use; with fewer than 2 every length is 0 and the caller
// writes the single-symbol form.
int MakeCodeLengths(const uint32_t* freq, int n, int max_len, uint8_t* len);
// Canonical codes for the lengths: shorter codes first, ascending symbols within a length.
void MakeCanonicalCodes(const uint8_t* len, int n, uint16_t* code);
// The same when the number of codes of each length is known: count[l] for l in 1..kMaxCodeLen.
void MakeCanonicalCodesOfCounts(const uint8_t* len, int n, const uint32_t* count, uint16_t* code);

// Frequencies of the pre-tree symbols that PutCodeLengths spends on these lengths. Returns the
// bits it writes after them (the run lengths of zeros).
uint32_t CountPreTree(const uint8_t* c_len, uint32_t* t_freq);

// The end of the run of zero lengths that starts at len[i] (at most n).
inline int ZeroRunEnd(const uint8_t* len, int i, int n) {
  // Eight lengths a step: the runs of unused symbols are long in most blocks.
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, len + i, 8);
    if (word != 0) {
      if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        return i + (__builtin_ctzll(word) >> 3);
      break;
    }
    i += 8;
  }
  while (i < n && len[i] == 0) ++i;
  return i;
}

// The literal/length code lengths of a block (into c_len[0..c_n)), chosen for the fewest bits of
// codes and lengths together. Each length written costs its pre-tree code, and a code with few
// distinct lengths has a cheaper pre-tree: limiting the Huffman code to fewer than 16 bits often
// saves more in the tree than it adds to the codes (most in small blocks, whose rare symbols
// would otherwise each take a length of their own). Every limit from 16 down to what the symbols
// in use need is priced exactly; the first of the cheapest wins. Returns the symbols in use; with
// 2 or more, t_freq[kNT] gets the pre-tree frequencies of the lengths chosen (as CountPreTree).
int ChooseCodeLengths(const uint32_t* c_freq, int c_n, uint8_t* c_len, uint32_t* t_freq);

// The exact bits of a block of these frequencies as the encoder writes it (its code count, its
// trees, its codes), without the position bits that follow position codes (the same however the
// codes are split into blocks).
uint64_t ExactBlockBits(const uint32_t* c_freq, const uint32_t* p_freq);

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

// Writes the literal/length code lengths c_len[0..n) through the pre-tree, with `put`; n is the
// number of symbols up to the last one with a length.
template <class Put>
void PutCodeLengths(const uint8_t* c_len, int n, const uint8_t* t_len, const uint16_t* t_code,
                    Put& put) {
  put(kCBits, static_cast<uint32_t>(n));
  auto put_t = [&](int sym) { put(t_len[sym], t_code[sym]); };
  for (int i = 0; i < n;) {
    const int k = c_len[i++];
    if (k != 0) {
      put_t(k + 2);
      continue;
    }
    const int run_end = ZeroRunEnd(c_len, i, n);
    const int run = run_end - i + 1;
    i = run_end;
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

// Builds the three trees of a block (lengths and codes into c_len[kNC], c_code[kNC], p_len[kNP],
// p_code[kNP]) and writes them through `put` (n bits of value, most significant first: the
// pre-tree, the literal/length lengths through it, the position tree), each in its single-symbol
// form when it has one symbol. The encoder writes them after each block's code count.
template <class Put>
void PutTrees(const uint32_t* c_freq, const uint32_t* p_freq, uint8_t* c_len, uint16_t* c_code,
              uint8_t* p_len, uint16_t* p_code, Put& put) {
  // Symbols past the last one in use (long lengths, in most blocks) need neither a length nor
  // a code.
  int c_n = kNC;
  while (c_n >= 4 && (c_freq[c_n - 1] | c_freq[c_n - 2] | c_freq[c_n - 3] | c_freq[c_n - 4]) == 0) {
    c_n -= 4;
  }
  while (c_n > 0 && c_freq[c_n - 1] == 0) --c_n;
  std::fill(c_len + c_n, c_len + kNC, 0);
  uint32_t t_freq[kNT];
  const int c_used = ChooseCodeLengths(c_freq, c_n, c_len, t_freq);
  const int p_used = MakeCodeLengths(p_freq, kNP, kMaxCodeLen, p_len);
  if (c_used >= 2) {
    // The length choice counted the codes of each length (t_freq[l + 2]).
    MakeCanonicalCodesOfCounts(c_len, c_n, t_freq + 2, c_code);
  } else {
    std::fill(c_code, c_code + c_n, 0);
  }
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
    // c_freq[c_n - 1] is in use, so c_len[c_n - 1] is its last length.
    PutCodeLengths(c_len, c_n, t_len, t_code, put);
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

}  // namespace tarvo::lzh
