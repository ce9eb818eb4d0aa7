// Byte classes of the task files and how a byte or token is shown in a message. O(1) per
// byte; first_outside checks eight bytes per step. Checked in tests/taskfile_test.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace taskfile {

// The white space of formatted stream input in the C locale.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The index of the first byte of `bytes` outside lo..hi, or npos. The usual all-valid run is
// checked eight bytes at a time: after subtracting lo from every byte, a byte is in range
// exactly when it is at most hi - lo, which a carry-free test on the word tells.
inline std::size_t first_outside(std::string_view bytes, char lo, char hi) {
  const unsigned char low = static_cast<unsigned char>(lo);
  const unsigned width = static_cast<unsigned char>(hi) - low;  // below 0x80 for our sets
  const std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    // (b | 0x80) - low never borrows across bytes; a byte keeps its top bit iff b >= low,
    // and b >= low with b - low <= width iff adding 0x7f - width leaves the top bit clear.
    std::uint64_t shifted = (w | tops) - ones * low;
    std::uint64_t below = ~shifted & tops;               // b < low
    std::uint64_t above = ((shifted & ~tops) + ones * (0x7f - width)) & tops;
    std::uint64_t high = w & tops;                        // b >= 0x80
    if ((below | above | high) != 0) break;
  }
  for (; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < low || static_cast<unsigned>(c - low) > width) return i;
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
