// The mapping method of cycle_bounded: the least number of applications of the substitution
// `nxt` that turns the letters of a into those of b, or -1, iterating the 26 letters alone.
// O(n + 26 * 1261). Checked in tests/cycle_test.cpp against a brute force on the texts and
// against cycle_timed.
#pragma once

#include <string_view>

namespace cycle_bounded {

// Each letter of a must become the letter it faces in b (-1 at once when one must become two);
// every reachable target is reached within g(26) = 1260 applications (Landau's function), so
// 1261 tests of the 26 letters settle every case.
constexpr int kLastTest = 1260;

// faces.at[c][d]: some letter c of the first text faces the letter d of the second.
struct Faces {
  unsigned char at[26][26] = {};
};

// Marks what the letters of a face in b, position by position; a and b are of equal length
// and hold letters as indexes 0..25 plus `base` ('a' for the letters themselves, 0 for the
// indexes). Plain stores, no read-modify-write, so the pass runs at one position per cycle.
inline void meet(Faces& faces, std::string_view a, std::string_view b, unsigned char base) {
  for (std::size_t i = 0; i < a.size(); ++i)
    faces.at[static_cast<unsigned char>(a[i] - base)][static_cast<unsigned char>(b[i] - base)] = 1;
}

inline int solve(const int nxt[26], const Faces& faces) {
  int go[26];  // the letter that c must become, or -1 when c does not occur
  for (int c = 0; c < 26; ++c) {
    go[c] = -1;
    for (int d = 0; d < 26; ++d) {
      if (!faces.at[c][d]) continue;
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

// a and b hold letter indexes 0..25, of equal length.
inline int solve(const int nxt[26], std::string_view a, std::string_view b) {
  Faces faces;
  meet(faces, a, b, 0);
  return solve(nxt, faces);
}

}  // namespace cycle_bounded
