// The simulation of cycle_timed: the least number of applications of the substitution `go` after
// which s equals t, or -1, on the distinct letter pairs of the texts, under a 480 ms clock budget.
// O(n + 702 * 1261).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>

#include "meet_scan.h"

namespace cycle_timed {

// The texts are equal after k applications exactly when every distinct pair (letter of s,
// target of t at the same position) is, so only the at most 26 x 27 pairs are stepped. The
// process clock ends the search at 480 ms; and since every reachable target is reached within
// g(26) = 1260 applications (Landau's function), 1261 failed comparisons settle -1 first.
constexpr std::clock_t kBudget = CLOCKS_PER_SEC * 480 / 1000;

constexpr int kTargets = cycle::kOther + 1;  // the 26 letters, then any other byte

// pairs.seen[c][d]: some letter c of s faces the target d in t (see cycle::target_of).
// pairs.first[c]: the target that c faced first, which a scan expects it to face again.
// 32 rows, so that no byte's row (cycle::letter_of) lies outside; only the letters' are used.
struct Pairs {
  bool seen[32][kTargets] = {};
  std::uint8_t first[32];
  Pairs() { std::memset(first, cycle::kUnmet, sizeof first); }
};

// Where a letter faces a second target, the pairs of a stretch are marked position by position
// before the scan takes over again: kMarkedStretch positions the first time, twice as many
// each time after, so that texts whose letters face many targets are marked at the pace of a
// plain loop.
constexpr std::size_t kMarkedStretch = 64;

// Marks the pairs that s and t, of equal length, hold position by position: s holds letters
// a-z, t any bytes. Where each letter faces the target it first faced, the scan passes.
inline void meet(Pairs& pairs, std::string_view s, std::string_view t) {
  std::size_t p = 0, stretch = kMarkedStretch;
  while ((p += cycle::first_unexpected(s.data() + p, t.data() + p, s.size() - p, pairs.first)) < s.size()) {
    const unsigned c = cycle::letter_of(s[p]);
    if (pairs.first[c] == cycle::kUnmet) {
      pairs.first[c] = cycle::target_of(t[p]);
      pairs.seen[c][pairs.first[c]] = true;
      ++p;
      continue;
    }
    for (const std::size_t end = std::min(s.size(), p + stretch); p < end; ++p)
      pairs.seen[cycle::letter_of(s[p])][cycle::target_of(t[p])] = true;
    stretch *= 2;
  }
}

// `clock` is the process clock, a parameter so that tests can stop it.
template <class Clock>
int solve(const std::uint8_t go[26], const Pairs& pairs, Clock clock) {
  std::uint8_t now[26 * kTargets], want[26 * kTargets];
  int count = 0;
  for (int c = 0; c < 26; ++c)
    for (int d = 0; d < kTargets; ++d)
      if (pairs.seen[c][d]) now[count] = static_cast<std::uint8_t>(c), want[count++] = static_cast<std::uint8_t>(d);

  for (int applied = 0, budget = 0; applied <= cycle::kLastTest; ++applied) {
    // The texts are compared before the clock is read, so equal texts are always answered. Compared
    // up to the first pair that differs, which is one of the first few until the end is near.
    int k = 0;
    while (k < count && now[k] == want[k]) ++k;
    if (k == count) return applied;
    if (++budget == 100) {
      budget = 0;
      if (clock() >= kBudget) return -1;
    }
    for (int pair = 0; pair < count; ++pair) now[pair] = go[now[pair]];
  }
  return -1;
}

inline int solve(const std::uint8_t go[26], const Pairs& pairs) {
  return solve(go, pairs, [] { return std::clock(); });
}

// s holds letters a-z; t any bytes, those other than a-z never reached.
template <class Clock>
int solve(const std::uint8_t go[26], std::string_view s, std::string_view t, Clock clock) {
  Pairs pairs;
  meet(pairs, s, t);
  return solve(go, pairs, clock);
}

}  // namespace cycle_timed
