// window_chains: reads n and a binary word from "binary.in" and writes to "binary.out" the
// number, modulo 1000000007, of chains of two-digit windows among the first n digits: the
// first at position 0, every window ending in 1, no overlaps, first digits alternating.
// Right to left in O(n) time and O(1) memory beyond the input: eight positions per table
// look-up, the last few one at a time. Checked in tests/window_chains_test.cpp against an
// enumeration of the chains and a quadratic count.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "../common/taskfile.h"

namespace {

constexpr int MOD = 1000000007;

void add(int& a, int b) {
  a += b;
  if (a >= MOD) {
    a -= MOD;
  } else if (a < 0) {
    a += MOD;
  }
}

// One visit of position i, right to left: dp[i] from the totals cnt of the positions to its
// right by digit and from next = dp[i+1]; dp[n-1] and any dp[i] before a 0 are 0.
int visit(std::string_view s, int i, int n, int cnt[2], int next) {
  int d = s[i] - '0';
  if (i == n - 1 || s[i + 1] == '0') return 0;
  int dp = 0;
  add(dp, cnt[d ^ 1] + 1);
  if (d != 1) add(dp, -next);
  add(cnt[d], dp);
  return dp;
}

// The same visits over eight positions at once, on exact integers. With S0 and S1 the
// totals by digit of the positions from i+2 on, and P = dp[i+1], a visit is linear:
// dp[i] = d[i+1] ? 1 + S[1 - d[i]] : 0, then S[d[i+1]] += P and P = dp[i]. Eight visits
// compose into one 3x4 matrix that depends on nine digits only.
struct Block {
  std::uint32_t row[3][4];  // rows S0, S1, P over the columns S0, S1, P, 1
};

constexpr int kWidth = 8;
// Every row of a block sums to at most 27, so six blocks take values below MOD to below 2^59.
constexpr int kBlocksPerReduction = 6;

// Pattern bit 7 - j holds d[b + j] for j < 8 (the order a multiply gathers them in); bit 8
// holds d[b + 8], the first digit of the block to the right.
struct Blocks {
  Block table[1 << (kWidth + 1)];
  Blocks() {
    for (int pattern = 0; pattern < (1 << (kWidth + 1)); ++pattern) {
      auto digit = [pattern](int j) { return j == kWidth ? pattern >> kWidth & 1 : pattern >> (7 - j) & 1; };
      std::uint32_t S[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}}, P[4] = {0, 0, 1, 0};
      for (int j = kWidth - 1; j >= 0; --j) {
        int d = digit(j), dn = digit(j + 1);
        std::uint32_t dp[4] = {0, 0, 0, 0};
        if (dn) {
          for (int c = 0; c < 4; ++c) dp[c] = S[d ^ 1][c];
          dp[3] += 1;
        }
        for (int c = 0; c < 4; ++c) {
          S[dn][c] += P[c];
          P[c] = dp[c];
        }
      }
      std::memcpy(table[pattern].row[0], S[0], sizeof S[0]);
      std::memcpy(table[pattern].row[1], S[1], sizeof S[1]);
      std::memcpy(table[pattern].row[2], P, sizeof P);
    }
  }
};

int pattern_at(std::string_view s, int b) {
  std::uint64_t bytes;
  std::memcpy(&bytes, s.data() + b, sizeof bytes);
  std::uint64_t bits = ((bytes & 0x0101010101010101u) * 0x8040201008040201u) >> 56;
  return static_cast<int>(bits) | (s[b + kWidth] & 1) << kWidth;
}

int count_chains(std::string_view s, int n) {
  int cnt[2] = {0, 0};
  int next = 0;
  // The rightmost positions one at a time, so that the blocks end exactly at position 0.
  int i = n - 1;
  for (int single = (n - 1) % kWidth + 1; single > 0; --single, --i) next = visit(s, i, n, cnt, next);
  if (i < 0) return next;

  static const Blocks blocks;
  int dn = s[i + 1] - '0';
  std::uint64_t v[3] = {static_cast<std::uint64_t>(cnt[0]), static_cast<std::uint64_t>(cnt[1]),
                        static_cast<std::uint64_t>(next)};
  v[dn] = (v[dn] + MOD - v[2]) % MOD;  // cnt counts dp[i+1] already; S does not
  int pending = 0;
  for (int b = i - (kWidth - 1); b >= 0; b -= kWidth) {
    const Block& m = blocks.table[pattern_at(s, b)];
    std::uint64_t w[3];
    for (int r = 0; r < 3; ++r) w[r] = m.row[r][0] * v[0] + m.row[r][1] * v[1] + m.row[r][2] * v[2] + m.row[r][3];
    if (++pending == kBlocksPerReduction) {
      pending = 0;
      for (std::uint64_t& x : w) x %= MOD;
    }
    std::memcpy(v, w, sizeof v);
  }
  return static_cast<int>(v[2] % MOD);
}

}  // namespace

int main() {
  taskfile::Task task("window_chains", "binary");
  int n = task.read_int("n");
  if (n < 1) task.reject("n = " + std::to_string(n) + " is below 1, expected at least 1");
  task.in().skip_space();
  std::string_view word = task.in().rest();
  // The word counts up to its first white space; only its first n bytes are read.
  std::string_view s = word.substr(0, n);
  unsigned stray = 0;
  for (char c : s) stray |= static_cast<unsigned char>(c - '0') & ~1u;
  if (s.size() < static_cast<std::size_t>(n) || stray) {
    std::size_t k = 0;
    while (k < s.size() && (s[k] == '0' || s[k] == '1')) ++k;
    if (k == s.size() || taskfile::is_space(s[k]))
      task.reject("the word has " + std::to_string(k) + " digits, fewer than n = " + std::to_string(n));
    task.reject_byte("the word", s, k, "0 or 1");
  }
  task.answer(std::to_string(count_chains(s, n)) + "\n");
  return 0;
}
