#include "archiver/LzhEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "archiver/LzhEncoderInternal.h"

namespace tarvo::lzh {
namespace {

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

// rest[i] = total[i] - part[i] for both alphabets: the counts of the codes of a block that are
// not in a part of it.
void SubtractCounts(const uint32_t* total_c, const uint32_t* total_p, const uint32_t* part_c,
                    const uint32_t* part_p, uint32_t* rest_c, uint32_t* rest_p) {
  for (int i = 0; i < kNC; ++i) rest_c[i] = total_c[i] - part_c[i];
  for (int i = 0; i < kNP; ++i) rest_p[i] = total_p[i] - part_p[i];
}

}  // namespace

LzhEncoder::LzhEncoder(PackedSink sink) : LzhEncoder(std::move(sink), Params()) {}

// The large buffers of an encoder that has finished, kept for the next one: an archive of many
// small files then neither allocates nor faults in fresh pages per member. One spare for the
// whole library, under a lock, not one per thread: a thread-local object with a destructor would
// pin the library in memory until its thread ends, so the runner could not unload it.
struct LzhEncoder::Spare {
  std::unique_ptr<uint8_t[]> buf;
  std::vector<int32_t> head;
  std::unique_ptr<int32_t[]> prev;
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
    : sink_(std::move(sink)), params_(params) {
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
    prev_.reset(new int32_t[kWindow]);
    std::fill(prev_.get(), prev_.get() + kWindow, kNoPosition);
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
  SetNextCheck();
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
  WriteBlocks(n_codes_);
  FlushBits();
  FlushOutput();
  return !failed_;
}

void LzhEncoder::Slide() {
  // Keep the window behind the cursor (and the position before it, where a deferred lazy match
  // starts); everything before it has been parsed and hashed. The data moves by a multiple of
  // the window, so each table entry keeps its link slot (the entry modulo kWindow).
  const int64_t needed_from = std::max(base_, strstart_ - kWindow - 1);
  const int64_t keep_from = base_ + ((needed_from - base_) & ~static_cast<int64_t>(kWindow - 1));
  const size_t keep = static_cast<size_t>(end_ - keep_from);
  std::memmove(buf_.get(), &buf_[keep_from - base_], keep);
  // Heads and links are offsets into buf_: move them along, dropping what fell out (and what an
  // earlier encoder left).
  const int32_t shift = static_cast<int32_t>(keep_from - base_);
  const int32_t kept = origin_ + shift;
  for (int32_t& v : head_) v = v >= kept ? v - shift : kNoPosition;
  for (int32_t* v = prev_.get(); v != prev_.get() + kWindow; ++v) {
    *v = *v >= kept ? *v - shift : kNoPosition;
  }
  base_ = keep_from;
}

// Makes the position of table entry `entry` (its four bytes `v`) the newest of its chain;
// returns the distance back to the one before it (beyond the window: none).
inline int32_t LzhEncoder::Chain(int32_t entry, uint32_t v) {
  const uint32_t h = Hash4(v);
  const int32_t before = head_[h];
  prev_[entry & (kWindow - 1)] = before;
  head_[h] = entry;
  return entry - before;
}

// Hashes positions [from, to) that are not searched (inside a match, or skipped).
// Works on locals: the stores into the tables would otherwise make the compiler reload the
// members at every position.
void LzhEncoder::InsertRange(int64_t from, int64_t to) {
  to = std::min(to, end_ - kMinMatch + 1);
  if (from >= to) return;
  const uint8_t* const window = buf_.get();
  int32_t* const heads = head_.data();
  int32_t* const near_table = heads + kHashSize;
  int32_t* const links = prev_.get();
  const int32_t first = static_cast<int32_t>(from - base_);
  const int32_t last = static_cast<int32_t>(to - base_);
  const int32_t origin = origin_;
  // The links of [first, last) in at most two pieces (the ring of links wraps once at most), so
  // the loop indexes them without masking.
  int32_t at = first;
  while (at < last) {
    const uint32_t slot = static_cast<uint32_t>(at + origin) & (kWindow - 1);
    const int32_t piece_end = std::min<int32_t>(last, at + static_cast<int32_t>(kWindow - slot));
    int32_t* piece_link = links + slot;
    for (; at < piece_end; ++at, ++piece_link) {
      const uint32_t v = Load32(window + at);
      const int32_t entry = at + origin;
      near_table[Hash3(v)] = entry;
      int32_t& head = heads[Hash4(v)];
      *piece_link = head;
      head = entry;
    }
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
__attribute__((always_inline)) inline int LzhEncoder::LongestMatch(int64_t pos, int32_t candidate,
                                                                   int32_t near, int prev_length,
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
  // The chain is walked by table entry (the next is read straight from the slot of this one, the
  // only step that waits on the one before); an entry without a position, or beyond the window,
  // ends the walk. Links lead back, except the slot of the position a whole window back, which
  // this position's own link has just taken: one that leads forward ends the walk as well.
  const int32_t* const links = prev_.get();
  const int32_t cur_entry = cur + origin_;
  int32_t e = cur_entry - candidate;
  int32_t d = candidate;
  while (d <= kWindow && chain-- > 0) {
    const uint8_t* m = scan - d;
    const int32_t next = links[e & (kWindow - 1)];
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
    d = next < e ? cur_entry - next : kWindow + 1;
    e = next;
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
    // Up to the probe's point first, then on to the end: no test of either at every position.
    // A failed sink is noticed here (its bytes are dropped meanwhile).
    const int64_t run_to = probed_ ? stop : std::min<int64_t>(stop, kProbeBytes);
    while (pos < run_to) {
      int match_length = kMinMatch - 1;
      int match_distance = 0;
      if (end - pos >= kMinMatch) {
        const int32_t at = static_cast<int32_t>(pos - base);
        const uint32_t v = Load32(window + at);
        const int32_t entry = at + origin;
        int32_t* const near_slot = near_table + Hash3(v);
        const int32_t near = entry - *near_slot;
        *near_slot = entry;
        const int32_t candidate = Chain(entry, v);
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
          const int64_t skip =
              std::min<int64_t>(std::min(misses >> kSkipShift, kMaxSkip), end - pos);
          EmitLiteral(window[pos - 1 - base]);
          for (int64_t i = 0; i < skip; ++i) EmitLiteral(window[pos + i - base]);
          InsertRange(pos, pos + skip);
          pos += skip;
          match_available = false;
          prev_length = kMinMatch - 1;
        }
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
  // Without a branch: a literal's position bit length is 0 and it adds 0 to p_freq[0].
  for (size_t i = from; i < to; ++i) {
    const int code = syms_[i];
    const int sym = code & kSymMask;
    ++c_freq[sym];
    p_freq[code >> kSymBits] += static_cast<uint32_t>(sym >> 8);
  }
}

// Makes c_freq[kNC] and p_freq[kNP] the frequencies of the block's counted codes, with no codes
// counted after them (a new step).
void LzhEncoder::SetBlockFreq(const uint32_t* c_freq, const uint32_t* p_freq) {
  std::copy(c_freq, c_freq + kNC, c_freq_);
  std::copy(p_freq, p_freq + kNP, p_freq_);
  block_bits_known_ = false;
  std::fill(std::begin(step_c_), std::end(step_c_), 0);
  std::fill(std::begin(step_p_), std::end(step_p_), 0);
}

// Adds the step in hand to the block's counted codes (all the block's codes are counted then).
void LzhEncoder::TakeStepCounts() {
  block_bits_known_ = false;
  for (int i = 0; i < kNC; ++i) c_freq_[i] += step_c_[i];
  for (int i = 0; i < kNP; ++i) p_freq_[i] += step_p_[i];
  std::fill(std::begin(step_c_), std::end(step_c_), 0);
  std::fill(std::begin(step_p_), std::end(step_p_), 0);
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
    if ((syms_[i] & kSymMask) >= 256) {
      const int b = syms_[i] >> kSymBits;
      if (b > 1) bits += static_cast<uint64_t>(b - 1);
    }
  }
  incompressible_ = bits >= static_cast<uint64_t>(strstart_) * 8;
}

// The code count at which the emits call AfterEmit next, from the codes in hand.
void LzhEncoder::SetNextCheck() {
  next_check_ = std::min((n_codes_ / kSplitStep + 1) * kSplitStep, max_codes_);
}

// Called by the emits at every kSplitStep codes and when the block is full; the block in hand
// may be written, so the next check is set again.
void LzhEncoder::AfterEmit() {
  AfterEmitSteps();
  SetNextCheck();
}

// Blocks end where the statistics change: every kSplitStep codes the codes since the last step
// are weighed as a block of their own against keeping them in the current one. The block's
// frequencies are counted here, a step at a time, rather than at each code.
void LzhEncoder::AfterEmitSteps() {
  const size_t n = n_codes_;
  if (n >= max_codes_) {
    TakeStepCounts();
    WriteBlocks(n);
    return;
  }
  if (n % kSplitStep != 0) return;
  if (params_.priced_parse) {
    EndBlockExactly();
    return;
  }
  // Codes [0, n - kSplitStep) are counted in c_freq_ and p_freq_, the step after them in step_c_
  // and step_p_. The estimate of the codes before the step is the one the last step left (its
  // merged block or its step), unless the counts have changed since.
  if (n > kSplitStep) {
    uint32_t merged_c[kNC], merged_p[kNP];
    BlockCounts(merged_c, merged_p);
    const uint64_t merged = BlockBits(merged_c, merged_p);
    const uint64_t before = block_bits_known_ ? block_bits_ : BlockBits(c_freq_, p_freq_);
    const uint64_t step = BlockBits(step_c_, step_p_);
    if (before + step < merged) {
      WriteBlock(n - kSplitStep);
      SetBlockFreq(step_c_, step_p_);
      block_bits_ = step;
      block_bits_known_ = true;
      return;
    }
    SetBlockFreq(merged_c, merged_p);
    block_bits_ = merged;
    block_bits_known_ = true;
  } else {
    TakeStepCounts();
  }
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
    SubtractCounts(total_c, total_p, suffix_c, suffix_p, prefix_c, prefix_p);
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
    SubtractCounts(total_c, total_p, best_c, best_p, prefix_c, prefix_p);
    if (ExactBlockBits(prefix_c, prefix_p) + ExactBlockBits(best_c, best_p) >=
        ExactBlockBits(total_c, total_p)) {
      best_end = 0;
    }
  }
  if (best_end == 0) {
    SetBlockFreq(total_c, total_p);
    return;
  }
  // WriteBlock takes c_freq_ and p_freq_ as the counts of exactly the codes it writes.
  SetBlockFreq(prefix_c, prefix_p);
  WriteBlocks(best_end);
  SetBlockFreq(best_c, best_p);
}

// A block whose end is known: codes [0, count) (c_freq_ and p_freq_ hold exactly their counts).
// The lazy parse writes it as it is. For the priced parse it is split further where that pays:
// EndBlockExactly looks only a few steps back at each step, and inside the finished block a
// stretch of other statistics (a few hundred codes of a table, a list, a block's tail) often pays
// for trees of its own, which SplitPricedBlock finds.
void LzhEncoder::WriteBlocks(size_t count) {
  constexpr int kMaxEnds = kMaxBlockCodes / kSplitGrain + 2;
  size_t ends[kMaxEnds];
  int n_ends = 0;
  if (params_.priced_parse) {
    SplitPricedBlock(0, count, c_freq_, p_freq_, 0, ends, &n_ends);
  }
  ends[n_ends++] = count;
  size_t done = 0;
  for (int k = 0; k < n_ends; ++k) {
    if (n_ends > 1) {
      // Each part has counts of its own (WriteBlock moves the codes after it to the front).
      uint32_t c_freq[kNC] = {}, p_freq[kNP] = {};
      CountCodes(0, ends[k] - done, c_freq, p_freq);
      SetBlockFreq(c_freq, p_freq);
    }
    WriteBlock(ends[k] - done);
    done = ends[k];
  }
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
      SubtractCounts(c_freq, p_freq, prefix_c, prefix_p, suffix_c, suffix_p);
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
  SubtractCounts(c_freq, p_freq, prefix_c, prefix_p, suffix_c, suffix_p);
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
  // log2 of the small counts (nearly all of them) from a table; larger ones computed alike.
  constexpr uint32_t kTableSize = 4096;
  static const std::array<float, kTableSize> kLog2 = [] {
    std::array<float, kTableSize> table{};
    for (uint32_t i = 1; i < kTableSize; ++i) table[i] = std::log2(static_cast<float>(i));
    return table;
  }();
  auto log2 = [](uint32_t f) {
    return static_cast<double>(f < kTableSize ? kLog2[f] : std::log2(static_cast<float>(f)));
  };
  double bits = 40;  // block size and tree headers
  auto add = [&](const uint32_t* freq, int n, double per_symbol) {
    uint32_t total = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      if (freq[i] == 0) continue;
      total += freq[i];
      sum += freq[i] * log2(freq[i]) - per_symbol;
    }
    if (total != 0) bits += total * log2(total) - sum;
  };
  add(c_freq, kNC, 4.0);
  add(p_freq, kNP, 3.0);
  return static_cast<uint64_t>(bits);
}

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

// Writes the codes [0, count) as one block; c_freq_ and p_freq_ hold exactly their frequencies.
// The codes after them move to the front. The bit output lives in locals during the loop (stores
// into the output buffer would otherwise make the compiler reload the members at every code).
void LzhEncoder::WriteBlock(size_t count) {
  if (count == 0) return;
  PutBits(16, static_cast<uint32_t>(count));
  Trees t;
  WriteTrees(c_freq_, p_freq_, &t);
  // The last block's code lengths have no parse left to guide.
  if (!finishing_) near_distance_ = NearDistance(t, c_freq_);
  // Each code goes out whole (its literal/length code, and for a match the position code and
  // its extra bits: at most 44 bits), then the whole bytes of the accumulator with one 8-byte
  // store, so fewer than 8 bits stay pending and the next code always fits. The position table
  // is indexed by a code's bits from 8 up: 0 for a literal (its entry adds nothing), 1 + 2b for
  // a match whose position has bit length b.
  // Three tables rather than one of structures: each is read with a scaled index.
  uint32_t p_code[2 * kNP] = {};  // the position code, shifted past its extra bits
  uint32_t p_extra_mask[2 * kNP] = {};
  uint32_t p_bits[2 * kNP] = {};  // code and extra bits
  for (int b = 0; b < kNP; ++b) {
    const int extra = b > 1 ? b - 1 : 0;
    p_code[1 + 2 * b] = static_cast<uint32_t>(t.p_code[b]) << extra;
    p_extra_mask[1 + 2 * b] = (1u << extra) - 1;
    p_bits[1 + 2 * b] = static_cast<uint32_t>(t.p_len[b] + extra);
  }
  uint64_t acc = bit_acc_;
  int acc_bits = bit_count_;
  // The stores into the output touch nothing else the loop reads (restrict), so the compiler
  // keeps the code arrays and tables in registers instead of reloading them after each store.
  uint8_t* __restrict const out = out_.get();
  const uint16_t* const syms = syms_.data();
  const uint16_t* const positions = positions_.data();
  size_t out_len = out_len_;
  // Whole bytes out first: PutBits leaves up to 31 bits pending.
  while (acc_bits >= 8) {
    acc_bits -= 8;
    out[out_len++] = static_cast<uint8_t>(acc >> acc_bits);
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t code = syms[i];
    const uint32_t sym = code & kSymMask;
    const uint32_t pos = positions[i];
    const uint32_t k = code >> 8;
    const int n = t.c_len[sym] + static_cast<int>(p_bits[k]);
    const uint64_t value =
        (uint64_t{t.c_code[sym]} << p_bits[k]) | p_code[k] | (pos & p_extra_mask[k]);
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
  std::fill(std::begin(c_freq_), std::end(c_freq_), 0);
  std::fill(std::begin(p_freq_), std::end(p_freq_), 0);
  block_bits_known_ = false;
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
