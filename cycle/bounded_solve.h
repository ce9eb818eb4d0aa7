// The mapping method of cycle_bounded: the least number of applications of the substitution
// `nxt` that turns the letters of a into those of b, or -1, iterating the 26 letters alone.
// O(n + 26 * 1261). Checked in tests/cycle_test.cpp against a brute force on the texts and
// against cycle_timed.
#pragma once

#include <cstring>
#include <string_view>

namespace cycle_bounded {

// Each letter of a must become the letter it faces in b (-1 at once when one must become two);
// every reachable target is reached within g(26) = 1260 applications (Landau's function), so
// 1261 tests of the 26 letters settle every case.
constexpr int kLastTest = 1260;

// images.go[c]: the letter that c must become, learned where c first occurs in the first text,
// or kUnmet. 256 entries, so that no byte can index outside them.
struct Images {
  static constexpr unsigned char kUnmet = 0xFF;
  unsigned char go[256];
  bool two = false;  // some letter must become two different letters
  Images() { std::memset(go, kUnmet, sizeof go); }
};

// The consistency pass over the next stretch of the texts, a and b of equal length, holding
// letters as indexes 0..25 plus `base` ('a' for the letters themselves, 0 for the indexes).
// Once every letter of a stretch is met, one look-up per position, with no branch and no
// store, checks it; only a stretch where a letter occurs for the first time, or must become
// two, is gone through again position by position.
inline void meet(Images& images, std::string_view a, std::string_view b, unsigned char base) {
  if (images.two) return;
  auto index = [base](char c) { return static_cast<unsigned char>(c - base); };
  unsigned differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ |= images.go[index(a[i])] ^ index(b[i]);
  if (differ == 0) return;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char& go = images.go[index(a[i])];
    if (go == Images::kUnmet) {
      go = index(b[i]);
    } else if (go != index(b[i])) {
      images.two = true;
      return;
    }
  }
}

inline int solve(const int nxt[26], const Images& images) {
  if (images.two) return -1;
  int go[26];  // the letter that c must become, or -1 when c does not occur
  for (int c = 0; c < 26; ++c) go[c] = images.go[c] == Images::kUnmet ? -1 : images.go[c];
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
  Images images;
  meet(images, a, b, 0);
  return solve(nxt, images);
}

}  // namespace cycle_bounded
