// Byte classes of the task files and how a byte or token is shown in a message. O(1) per
// byte; the scans take sixteen bytes a step with SSE2, else eight. Checked in
// tests/taskfile_test.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace taskfile {

// The white space of formatted stream input in the C locale.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Eight bytes as the lanes of a 64-bit word, lowest address lowest: these give the top bit
// of every lane whose byte passes a test, with no carry or borrow crossing lanes.
constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Lanes holding a byte within lo..hi (lo <= hi < 0x80). (b | 0x80) - lo never borrows; its
// top bit stays iff b >= lo, and then b - lo <= hi - lo iff adding 0x7f - (hi - lo) leaves
// the top bit clear.
inline std::uint64_t lanes_within(std::uint64_t w, unsigned char lo, unsigned char hi) {
  std::uint64_t shifted = (w | kTops) - kOnes * lo;
  std::uint64_t at_least = shifted & kTops;
  std::uint64_t above = ((shifted & ~kTops) + kOnes * (0x7f - (hi - lo))) & kTops;
  return at_least & ~above & ~(w & kTops);
}

// Lanes holding zero.
inline std::uint64_t lanes_zero(std::uint64_t w) { return ~(((w & ~kTops) + ~kTops) | w | ~kTops); }

// Lanes holding white space.
inline std::uint64_t lanes_space(std::uint64_t w) {
  return lanes_within(w, '\t', '\r') | lanes_zero(w ^ (kOnes * ' '));
}

// The lanes' top bits gathered into eight bits, lane k as bit k.
inline unsigned lane_bits(std::uint64_t lanes) {
  return static_cast<unsigned>((((lanes >> 7) & kOnes) * 0x0102040810204080u) >> 56);
}

#if defined(__SSE2__)
// Bit k set where p[k] is white space, for the 16 bytes from p.
inline unsigned space_mask16(const char* p) {
  const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // '\t'..'\r' are the bytes whose distance from '\t', unsigned, is at most 4.
  __m128i t = _mm_sub_epi8(x, tab);
  __m128i space = _mm_or_si128(_mm_cmpeq_epi8(x, blank), _mm_cmpeq_epi8(_mm_min_epu8(t, four), t));
  return static_cast<unsigned>(_mm_movemask_epi8(space));
}
#endif

// Bit k set where p[k] is white space, for the 64 bytes from p. With SSE2, which every
// x86-64 processor has, sixteen bytes take a few instructions; elsewhere eight bytes are
// tested as the lanes of a word.
inline std::uint64_t space_mask64(const char* p) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) mask |= std::uint64_t(space_mask16(p + 16 * k)) << (16 * k);
#else
  for (int k = 0; k < 8; ++k) mask |= std::uint64_t(lane_bits(lanes_space(load8(p + 8 * k)))) << (8 * k);
#endif
  return mask;
}

// The index of the first byte of `bytes` outside lo..hi (lo <= hi < 0x80), or npos. The
// usual all-valid run is checked sixteen bytes at a time with SSE2, else eight.
inline std::size_t first_outside(std::string_view bytes, char lo, char hi) {
  const unsigned char low = static_cast<unsigned char>(lo), high = static_cast<unsigned char>(hi);
  std::size_t i = 0;
#if defined(__SSE2__)
  // A byte is within lo..hi when its distance from lo, unsigned, is at most hi - lo.
  const __m128i from = _mm_set1_epi8(static_cast<char>(low)), width = _mm_set1_epi8(static_cast<char>(high - low));
  for (; i + 16 <= bytes.size(); i += 16) {
    __m128i t = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i)), from);
    unsigned inside = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, width), t)));
    if (inside != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~inside));
  }
#endif
  for (; i + 8 <= bytes.size(); i += 8)
    if (lanes_within(load8(bytes.data() + i), low, high) != kTops) break;
  for (; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < low || c > high) return i;
  }
  return std::string_view::npos;
}

// A token as a message shows it: printable ASCII as it stands, any other byte as \xNN, and
// cut after 24 bytes, so that a message stays one short line whatever the input holds.
constexpr std::size_t kShownBytes = 24;

inline std::string shown(std::string_view tok) {
  std::string out;
  for (std::size_t i = 0; i < tok.size() && i < kShownBytes; ++i) {
    unsigned char c = static_cast<unsigned char>(tok[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (tok.size() > kShownBytes) out += "...";
  return out;
}

}  // namespace taskfile
