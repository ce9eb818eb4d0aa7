// The simulation of cycle_timed: the least number of applications of the substitution `go`
// after which s equals t, or -1, on the distinct letter pairs of the texts, under a 480 ms
// clock budget. O(n + 702 * 1261). Checked in tests/cycle_test.cpp against a brute force on
// the texts and against cycle_bounded.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

namespace cycle_timed {

// The texts are equal after k applications exactly when every distinct pair (letter of s,
// byte of t at the same position) is, so only the at most 26 x 27 pairs are stepped. The
// process clock ends the search at 480 ms; and since every reachable target is reached within
// g(26) = 1260 applications (Landau's function), 1261 failed comparisons settle -1 first.
constexpr std::clock_t kBudget = CLOCKS_PER_SEC * 480 / 1000;
constexpr int kLastTest = 1260;

constexpr int kTargets = 27;  // the 26 letters, then any other byte

// pairs.seen[c][d]: some letter c of s faces the byte d in t, both as indexes (letters 0..25).
// Indexed by whole bytes, so that marking a pair takes no more than its two bytes and no byte
// can index outside the table; the bytes other than letters are told apart when the pairs are
// stepped. Only the rows of the letters are ever touched.
struct Pairs {
  bool seen[256][256] = {};
};

// Marks the pairs that s and t, of equal length, hold position by position: s holds letters
// as indexes 0..25 plus `base` ('a' for the letters themselves, 0 for the indexes), t any
// bytes in the same way.
inline void meet(Pairs& pairs, std::string_view s, std::string_view t, unsigned char base) {
  for (std::size_t p = 0; p < s.size(); ++p)
    pairs.seen[static_cast<unsigned char>(s[p] - base)][static_cast<unsigned char>(t[p] - base)] = true;
}

// `clock` is the process clock, a parameter so that tests can stop it.
template <class Clock>
int simulate(const std::uint8_t go[26], const Pairs& pairs, Clock clock) {
  std::vector<std::uint8_t> now, want;
  for (int c = 0; c < 26; ++c) {
    bool other = false;  // c faces some byte that is not a letter, which is never reached
    for (int d = 0; d < 256; ++d) {
      if (!pairs.seen[c][d]) continue;
      if (d >= 26) {
        other = true;
        continue;
      }
      now.push_back(static_cast<std::uint8_t>(c)), want.push_back(static_cast<std::uint8_t>(d));
    }
    if (other) now.push_back(static_cast<std::uint8_t>(c)), want.push_back(static_cast<std::uint8_t>(kTargets - 1));
  }

  for (int count = 0, budget = 0; count <= kLastTest; ++count) {
    // The texts are compared before the clock is read, so equal texts are always answered.
    bool equal = true;
    for (std::size_t k = 0; k < now.size(); ++k) equal &= now[k] == want[k];
    if (equal) return count;
    if (++budget == 100) {
      budget = 0;
      if (clock() >= kBudget) return -1;
    }
    for (std::uint8_t& c : now) c = go[c];
  }
  return -1;
}

inline int simulate(const std::uint8_t go[26], const Pairs& pairs) {
  return simulate(go, pairs, [] { return std::clock(); });
}

// s holds letter indexes 0..25; t any bytes as letter indexes, those outside 0..25 never
// reached.
template <class Clock>
int solve(const std::uint8_t go[26], std::string_view s, std::string_view t, Clock clock) {
  auto pairs = std::make_unique<Pairs>();  // 64 KiB: not on the stack
  meet(*pairs, s, t, 0);
  return simulate(go, *pairs, clock);
}

}  // namespace cycle_timed
