// The chain count of window_chains, fed the digits from left to right as they stream in,
// eight positions per look-up in a table of block maps built at compile time: nine
// multiplies per eight digits, O(n) time, O(1) memory (a 12 KiB table). Checked in
// tests/window_chains_test.cpp against an enumeration of the chains and a quadratic count.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "../common/bytes.h"
#include "../common/vector_twins.h"
#include "../common/wide.h"

namespace window_chains {

constexpr int MOD = 1000000007;

// The count by last window, from the left. f[j], the chains whose last window is at j, is
// d[j+1] times the sum of f[i] over i <= j-2 with d[i] != d[j]; f[0] = d[1] (the chain of
// one window), f[1] = 0, and the answer is the sum of all f. Before the visit of position j
// the state is (T0, T1, F): T0 and T1 the sums of f[i] over i <= j-2 by digit d[i], F =
// f[j-1]. The visit computes f[j] = d[j+1] ? T[1 - d[j]] : 0, then T[d[j-1]] += F, F = f[j]:
// a linear map that depends on d[j-1], d[j], d[j+1] (a virtual d[n] = 0 ends the word, so the
// last position gives no window). The visits start at j = 1 from (0, 0, f[0]), and the state
// is carried as a row vector through the maps; after the last visit the answer is T0 + T1 + F.
// Everything being linear, the carry starts from (0, 0, 1) and the end multiplies by d[1].

// x modulo MOD by a multiply and a shift (x * floor(2^93 / MOD) / 2^93 is the quotient or
// one less). Written out because a compiler may turn a rarely taken % into a division,
// which costs tens of cycles (and on a 32-bit processor, a call).
template <class Twin = wide::Fast>
std::uint64_t reduced(std::uint64_t x) {
  constexpr std::uint64_t kInverse = 9903520244958400484u;  // floor(2^93 / MOD)
  std::uint64_t q = Twin::mul_high(x, kInverse) >> (93 - 64);
  x -= q * MOD;
  return x >= static_cast<std::uint64_t>(MOD) ? x - MOD : x;
}

// One visit's map over (T0, T1, F): entry [k][c] is what old value k adds, times its
// factor, to new value c.
struct Map {
  std::uint64_t m[3][3];
};

constexpr Map visit_map(int before, int d, int after) {
  Map v{};
  v.m[0][0] = v.m[1][1] = 1;
  v.m[2][before] += 1;           // T[d[j-1]] += F
  if (after) v.m[1 - d][2] = 1;  // F = T[1 - d[j]] when d[j+1] = 1, else 0
  return v;
}

// The row vector r through one map: r'[c] = sum over k of r[k] * map[k][c].
template <class Entry>
constexpr void carry(std::uint64_t r[3], const Entry map[3][3]) {
  std::uint64_t out[3] = {};
  for (int c = 0; c < 3; ++c) out[c] = r[0] * map[0][c] + r[1] * map[1][c] + r[2] * map[2][c];
  for (int c = 0; c < 3; ++c) r[c] = out[c];
}

constexpr int kWidth = 8;          // visits per block
constexpr int kSpan = kWidth + 2;  // the digits a block's visits look at
constexpr int kGroup = 64;         // digits whose low bits are gathered at once

// The product of the eight visit maps of a block, by pattern: the block that visits
// positions b+1 .. b+8 looks at digits d[b] .. d[b+9], and bit i of its pattern holds
// d[b + i]. The entries are small (at most 18), a byte each, so that the table stays in the
// first-level cache.
struct Blocks {
  struct Block {
    std::uint8_t m[3][4] = {};  // a fourth column of padding: an entry a load of 12 bytes
  };
  Block table[1 << kSpan] = {};
  int per_reduction = 0;  // blocks that may be carried before the entries must be reduced

  constexpr Blocks() {
    std::uint64_t widest = 2;
    for (int pattern = 0; pattern < (1 << kSpan); ++pattern) {
      // The eight maps, leftmost first, carried by the rows of the identity.
      Map block{};
      for (int k = 0; k < 3; ++k) block.m[k][k] = 1;
      for (int j = 1; j <= kWidth; ++j) {
        Map v = visit_map(pattern >> (j - 1) & 1, pattern >> j & 1, pattern >> (j + 1) & 1);
        for (auto& row : block.m) carry(row, v.m);
      }
      for (int c = 0; c < 3; ++c) {
        std::uint64_t column = 0;
        for (int k = 0; k < 3; ++k) {
          table[pattern].m[k][c] = static_cast<std::uint8_t>(block.m[k][c]);
          column += block.m[k][c];
        }
        if (column > widest) widest = column;
      }
    }
    // Entries below MOD grow by at most `widest` times per block; stay below 2^64.
    for (std::uint64_t bound = MOD; bound <= ~std::uint64_t(0) / widest; bound *= widest) ++per_reduction;
  }
};

inline constexpr Blocks kBlocks{};

class ChainCount {
 public:
  // Feeds the next digits, each '0' or '1' (only the low bit is looked at).
  void feed(const char* p, std::size_t len) {
    if (seen_ <= 1 && seen_ + len > 1) second_ = p[1 - seen_] & 1;
    seen_ += len;
    // A block begun in earlier pieces is completed from this one; the next block starts
    // two digits before its end, in this piece unless it took fewer than two.
    while (tail_len_ > 0) {
      std::size_t take = std::min<std::size_t>(len, kSpan - tail_len_);
      std::memcpy(tail_ + tail_len_, p, take);
      tail_len_ += static_cast<int>(take), p += take, len -= take;
      if (tail_len_ < kSpan) return;
      std::uint16_t pattern = pattern_at(tail_);
      carry_blocks(&pattern, 1);
      constexpr std::size_t kOverlap = kSpan - kWidth;
      if (take >= kOverlap) {
        p -= kOverlap, len += kOverlap, tail_len_ = 0;
      } else {
        std::memmove(tail_, tail_ + kWidth, kOverlap);
        tail_len_ = kOverlap;
      }
    }
    // The patterns of a stretch of blocks first, then the carry through them: gathering the
    // bits in the carry's loop would take the execution ports its multiplies wait for.
    while (len >= kSpan) {
      std::uint16_t pattern[kPatterns];
      std::size_t count = 0;
      for (; len >= kGroup + kSpan - kWidth && count + kGroup / kWidth <= kPatterns; p += kGroup, len -= kGroup) {
        std::uint64_t bits = taskfile::Fast::low_bits(p);
        unsigned next = (p[kGroup] & 1) | (p[kGroup + 1] & 1) << 1;  // the last block's look-ahead
        for (int k = 0; k < kGroup / kWidth - 1; ++k)
          pattern[count++] = static_cast<std::uint16_t>((bits >> (kWidth * k)) & kPatternMask);
        pattern[count++] = static_cast<std::uint16_t>(bits >> (kGroup - kWidth) | next << kWidth);
      }
      for (; len >= kSpan && count < kPatterns; p += kWidth, len -= kWidth) pattern[count++] = pattern_at(p);
      carry_blocks(pattern, count);
    }
    std::memcpy(tail_, p, len);
    tail_len_ = static_cast<int>(len);
  }

  // The count for the digits fed so far, the last of them being position n - 1.
  int result() const {
    std::uint64_t r[3];
    for (int c = 0; c < 3; ++c) r[c] = reduced(r_[c]);
    for (int j = 1; j < tail_len_; ++j) {
      int after = j + 1 < tail_len_ ? tail_[j + 1] & 1 : 0;
      carry(r, visit_map(tail_[j - 1] & 1, tail_[j] & 1, after).m);
      for (std::uint64_t& x : r) x = reduced(x);
    }
    return second_ ? static_cast<int>(reduced(r[0] + r[1] + r[2])) : 0;
  }

  // The pattern of the block whose digits start at p (see Blocks), a digit at a time.
  static std::uint16_t pattern_at(const char* p) {
    unsigned pattern = 0;
    for (int i = 0; i < kSpan; ++i) pattern |= static_cast<unsigned>(p[i] & 1) << i;
    return static_cast<std::uint16_t>(pattern);
  }

 private:
  static constexpr std::size_t kPatterns = 512;
  static constexpr unsigned kPatternMask = (1u << kSpan) - 1;
  static constexpr std::size_t kUnrolled = 8;
  static_assert(kBlocks.per_reduction >= static_cast<int>(kUnrolled));

  // Carries the row through the blocks of the given patterns. The row lives in locals so
  // that the compiler keeps it in registers: the carry is one chain of dependent steps.
  void carry_blocks(const std::uint16_t* pattern, std::size_t count) {
    std::uint64_t t0 = r_[0], t1 = r_[1], f = r_[2];
    auto step = [&](unsigned p) {
      const auto& m = kBlocks.table[p].m;
      std::uint64_t u0 = t0 * m[0][0] + t1 * m[1][0] + f * m[2][0];
      std::uint64_t u1 = t0 * m[0][1] + t1 * m[1][1] + f * m[2][1];
      f = t0 * m[0][2] + t1 * m[1][2] + f * m[2][2];
      t0 = u0, t1 = u1;
    };
    auto reduce = [&] { t0 = reduced(t0), t1 = reduced(t1), f = reduced(f); };
    int pending = pending_;
    std::size_t i = 0;
    // Eight blocks between reductions, unrolled: no count on the way.
    for (; count - i >= kUnrolled; i += kUnrolled) {
      if (pending > 0) reduce(), pending = 0;
#pragma GCC unroll 8
      for (std::size_t k = 0; k < kUnrolled; ++k) step(pattern[i + k]);
      reduce();
    }
    for (; i < count; ++i) {
      step(pattern[i]);
      if (++pending == kBlocks.per_reduction) reduce(), pending = 0;
    }
    r_[0] = t0, r_[1] = t1, r_[2] = f;
    pending_ = pending;
  }

  std::uint64_t r_[3] = {0, 0, 1};  // (T0, T1, F) before the visit of position 1, over f[0]
  int pending_ = 0;                 // blocks carried since the last reduction
  int second_ = 0;                  // d[1], once fed
  std::uint64_t seen_ = 0;          // digits fed
  char tail_[kSpan] = {};           // the digits from the next block's first, fewer than kSpan
  int tail_len_ = 0;
};

// The count for a whole word of n = word.size() digits.
inline int solve(std::string_view word) {
  ChainCount count;
  count.feed(word.data(), word.size());
  return count.result();
}

}  // namespace window_chains
