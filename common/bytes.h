// Byte classes of the task files, eight bytes tested at once as the lanes of a word, and how a byte
// or token is shown in a message. O(1) per byte, on either byte order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace taskfile {

// The white space of formatted stream input in the C locale.
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The same by table: one load where the test takes several steps (the byte after each block of the
// bulk path).
struct SpaceTable {
  constexpr SpaceTable() : at() {
    for (int c = 0; c < 256; ++c) at[c] = is_space(static_cast<unsigned char>(c));
  }
  bool at[256];
};
inline constexpr SpaceTable kSpaceTable{};

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Eight bytes as the lanes of a 64-bit word, lowest address lowest: these give the top bit of every
// lane whose byte passes a test, with no carry or borrow crossing lanes.
constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;

// The eight bytes from p as lanes, the byte at p lowest whatever the processor's byte order.
inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// Lanes holding a byte within lo..hi (lo <= hi < 0x80). (b | 0x80) - lo never borrows; its top bit
// stays iff b >= lo, and then b - lo <= hi - lo iff adding 0x7f - (hi - lo) leaves the top bit
// clear.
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

// A token as a message shows it: printable ASCII as it stands, any other byte as \xNN, and cut
// after 24 bytes (or `most`), so that a message stays one short line whatever the input holds.
constexpr std::size_t kShownBytes = 24;

inline std::string shown(std::string_view tok, std::size_t most = kShownBytes) {
  std::string out;
  for (std::size_t i = 0; i < tok.size() && i < most; ++i) {
    unsigned char c = static_cast<unsigned char>(tok[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }

  if (tok.size() > most) out += "...";
  return out;
}

}  // namespace taskfile
