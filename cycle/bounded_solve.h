// The mapping method of cycle_bounded: the least number of applications of the substitution
// `nxt` (letter indexes 0..25 to their images' indexes) that turns the letters of a into
// those of b, or -1. One pass finds the letter that each letter of a must become (-1 at once
// when one must become two); then only the 26 letters are iterated, and since every
// reachable target is reached within g(26) = 1260 applications (Landau's function), 1261
// tests settle every case. O(n + 26 * 1261). Checked in tests/cycle_test.cpp against a
// brute force on the texts and against cycle_timed.
#pragma once

#include <cstring>
#include <string_view>

namespace cycle_bounded {

constexpr int kLastTest = 1260;

// a and b hold letter indexes 0..25, of equal length.
inline int solve(const int nxt[26], std::string_view a, std::string_view b) {
  // faces[c][d]: some letter c of a faces d in b. Plain stores, no read-modify-write, so the
  // pass runs at one position per cycle.
  unsigned char faces[26][26];
  std::memset(faces, 0, sizeof faces);
  for (std::size_t i = 0; i < a.size(); ++i)
    faces[static_cast<unsigned char>(a[i])][static_cast<unsigned char>(b[i])] = 1;
  int go[26];  // the letter that c must become, or -1 when c does not occur
  for (int c = 0; c < 26; ++c) {
    go[c] = -1;
    for (int d = 0; d < 26; ++d) {
      if (!faces[c][d]) continue;
      if (go[c] >= 0) return -1;
      go[c] = d;
    }
  }
  int now[26];
  for (int c = 0; c < 26; ++c) now[c] = c;
  for (int i = 0; i <= kLastTest; ++i) {
    bool reached = true;
    for (int c = 0; c < 26; ++c) reached &= go[c] < 0 || now[c] == go[c];
    if (reached) return i;
    for (int& c : now) c = nxt[c];
  }
  return -1;
}

}  // namespace cycle_bounded
