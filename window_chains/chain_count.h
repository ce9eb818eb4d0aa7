// The chain count of window_chains, fed the digits from left to right as they stream in,
// eight positions per look-up in a table of block maps. O(n) time, O(1) memory (8 KiB).
// Checked in tests/window_chains_test.cpp against an enumeration of the chains and a
// quadratic count, in-process and black-box.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "../common/bytes.h"

namespace window_chains {

constexpr int MOD = 1000000007;

// The right-to-left programme, with totals S0, S1 by digit of the positions from i+2 on and
// P = dp[i+1], makes each visit of position i a linear map of (S0, S1, P, 1) that depends on
// d[i] and d[i+1]: dp[i] = d[i+1] ? 1 + S[1 - d[i]] : 0, then S[d[i+1]] += P and P = dp[i];
// the last position sees a virtual d[n] = 0, which gives its dp of 0. The answer dp[0] is the
// P row of the product of these maps, so a row vector carried from the left through each map
// in turn yields it.

// x modulo MOD by a multiply and a shift (x * floor(2^93 / MOD) / 2^93 is the quotient or
// one less). Written out because a compiler may turn a rarely taken % into a division,
// which costs tens of cycles.
inline std::uint64_t reduced(std::uint64_t x) {
  constexpr std::uint64_t kInverse = 9903520244958400484u;  // floor(2^93 / MOD)
  __extension__ using Wide = unsigned __int128;
  std::uint64_t q = static_cast<std::uint64_t>((static_cast<Wide>(x) * kInverse) >> 93);
  x -= q * MOD;
  return x >= static_cast<std::uint64_t>(MOD) ? x - MOD : x;
}

// One visit's map as a matrix over (S0, S1, P, 1): row r holds the coefficients of the new
// value r in terms of the old ones.
struct Map {
  std::uint64_t m[4][4];
};

inline Map visit_map(int d, int dn) {
  Map v{};
  v.m[0][0] = v.m[1][1] = v.m[3][3] = 1;
  v.m[dn][2] += 1;  // S[d[i+1]] += P
  if (dn) {         // P = 1 + S[1 - d[i]]
    v.m[2][1 - d] = 1;
    v.m[2][3] = 1;
  }
  return v;
}

// The row vector r through one map: r'[c] = sum over k of r[k] * map[k][c].
template <class Entry>
inline void carry(std::uint64_t r[4], const Entry map[4][4]) {
  std::uint64_t out[4];
  for (int c = 0; c < 4; ++c) out[c] = r[0] * map[0][c] + r[1] * map[1][c] + r[2] * map[2][c] + r[3] * map[3][c];
  std::memcpy(r, out, sizeof out);
}

class ChainCount {
 public:
  static constexpr int kWidth = 8;

  // Feeds the next digits, each '0' or '1' (only the low bit is looked at).
  void feed(const char* p, std::size_t len) {
    if (tail_len_ > 0) {
      while (tail_len_ < kWidth + 1 && len > 0) tail_[tail_len_++] = *p++, --len;
      if (tail_len_ < kWidth + 1) return;
      step(tail_);
      // The lookahead digit just copied from p[-1] starts the next block.
      --p, ++len;
      tail_len_ = 0;
    }
    for (; len >= kWidth + 1; p += kWidth, len -= kWidth) step(p);
    std::memcpy(tail_, p, len);
    tail_len_ = static_cast<int>(len);
  }

  // dp[0] for the digits fed so far, the last of them being position n - 1.
  int result() const {
    std::uint64_t r[4];
    std::memcpy(r, r_, sizeof r);
    for (int j = 0; j < tail_len_; ++j) {
      int dn = j + 1 < tail_len_ ? tail_[j + 1] & 1 : 0;
      carry(r, visit_map(tail_[j] & 1, dn).m);
      for (std::uint64_t& x : r) x = reduced(x);
    }
    return static_cast<int>(reduced(r[3]));
  }

  // The block maps, public so that a test can check the bound on carrying them.
  // A block's map, whose entries are small (at most 11 for eight positions): a byte each,
  // so that the whole table, 8 KiB, stays in the first-level cache.
  struct Block {
    std::uint8_t m[4][4];
  };
  struct Blocks {
    Block table[1 << (kWidth + 1)];
    int per_reduction = 1;  // blocks that may be carried before the entries must be reduced
    Blocks();
  };

  // Pattern bit 7 - j holds d[b + j] for j < 8 (the order a multiply gathers them in); bit 8
  // holds d[b + 8], the first digit of the next block.
  static int pattern_at(const char* p) {
    std::uint64_t bytes = taskfile::load8(p);  // d[b + j] in lane j on either byte order
    std::uint64_t bits = ((bytes & 0x0101010101010101u) * 0x8040201008040201u) >> 56;
    return static_cast<int>(bits) | (p[kWidth] & 1) << kWidth;
  }

  static const Blocks& blocks() {
    static const Blocks table;
    return table;
  }

 private:
  void step(const char* p) {
    const Blocks& b = blocks();
    carry(r_, b.table[pattern_at(p)].m);
    if (++pending_ == b.per_reduction) {
      pending_ = 0;
      for (std::uint64_t& x : r_) x = reduced(x);
    }
  }

  std::uint64_t r_[4] = {0, 0, 1, 0};  // the P row, before any map
  int pending_ = 0;
  char tail_[kWidth + 1] = {};
  int tail_len_ = 0;
};

inline ChainCount::Blocks::Blocks() {
  std::uint64_t widest = 0;
  for (int pattern = 0; pattern < (1 << (kWidth + 1)); ++pattern) {
    auto digit = [pattern](int j) { return j == kWidth ? pattern >> kWidth & 1 : pattern >> (7 - j) & 1; };
    // The product of the eight maps, leftmost first, as rows of the identity carried through.
    Map block{};
    for (int k = 0; k < 4; ++k) block.m[k][k] = 1;
    for (int j = 0; j < kWidth; ++j) {
      Map v = visit_map(digit(j), digit(j + 1));
      for (auto& row : block.m) carry(row, v.m);
    }
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 4; ++c) table[pattern].m[k][c] = static_cast<std::uint8_t>(block.m[k][c]);
    for (int c = 0; c < 4; ++c) {
      std::uint64_t column = 0;
      for (int k = 0; k < 4; ++k) column += block.m[k][c];
      if (column > widest) widest = column;
    }
  }
  // Entries below MOD grow by at most `widest` times per block; stay below 2^64.
  if (widest < 2) widest = 2;
  unsigned __int128 bound = MOD;
  per_reduction = 0;
  while ((bound *= widest) < (static_cast<unsigned __int128>(1) << 64)) ++per_reduction;
  if (per_reduction < 1) per_reduction = 1;
}

// The count for a whole word of n = word.size() digits.
inline int solve(std::string_view word) {
  ChainCount count;
  count.feed(word.data(), word.size());
  return count.result();
}

}  // namespace window_chains
