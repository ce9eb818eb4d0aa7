// The mapping method of cycle_bounded: the least number of applications of the substitution `go`
// that turns the letters of a into those of b, or -1, iterating the 26 letters alone. O(n + 26 *
// 1261).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "meet_scan.h"

namespace cycle_bounded {

// Each letter of a must become the letter it faces in b (-1 at once when one must become two);
// every reachable target is reached within g(26) = 1260 applications (Landau's function), so
// 1261 tests of the 26 letters (0 to cycle::kLastTest applications) settle every case.
//
// images.target[c]: the target (see cycle::target_of) that the letter c must become, learned
// where c first occurs in the first text, or cycle::kUnmet. 32 entries, so that no byte's
// entry (cycle::letter_of) lies outside them.
struct Images {
  std::uint8_t target[32];
  bool two = false;  // some letter must become two different targets
  Images() { std::memset(target, cycle::kUnmet, sizeof target); }
};

// The consistency pass over the next stretch of the texts, a (letters a-z) and b (any bytes)
// of equal length. A scan passes over every position where a letter faces the image learned
// for it; it stops where a letter occurs for the first time, which is learned, or must become
// two, which ends the pass: the rest of the texts is not examined.
inline void meet(Images& images, std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (!images.two &&
         (i += cycle::first_unexpected(a.data() + i, b.data() + i, a.size() - i, images.target)) < a.size()) {
    std::uint8_t& target = images.target[cycle::letter_of(a[i])];
    if (target == cycle::kUnmet) {
      target = cycle::target_of(b[i]);
    } else {
      images.two = true;
    }
    ++i;
  }
}

// A letter that must become any other byte than a-z (cycle::kOther) never does.
inline int solve(const std::uint8_t go[26], const Images& images) {
  if (images.two) return -1;
  int want[26];  // the letter that c must become, or -1 when c does not occur
  for (int c = 0; c < 26; ++c) want[c] = images.target[c] == cycle::kUnmet ? -1 : images.target[c];
  int now[26];
  for (int c = 0; c < 26; ++c) now[c] = c;
  for (int i = 0; i <= cycle::kLastTest; ++i) {
    // Tested up to the first letter short of its target, which is one of the first few until the
    // end is near.
    int c = 0;
    while (c < 26 && (want[c] < 0 || now[c] == want[c])) ++c;
    if (c == 26) return i;
    for (int& letter : now) letter = go[letter];
  }
  return -1;
}

// a holds letters a-z, b any bytes, of equal length.
inline int solve(const std::uint8_t go[26], std::string_view a, std::string_view b) {
  Images images;
  meet(images, a, b);
  return solve(go, images);
}

}  // namespace cycle_bounded
