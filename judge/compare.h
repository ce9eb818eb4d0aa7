// Compares a program's answer with the expected one: byte for byte, and where that differs,
// token by token (white-space-separated), naming the first differing token, its number and
// line. Linear in the two sizes; checked by tests/judge_test.
#pragma once

#include <cstddef>
#include <string>

namespace judge {

struct Comparison {
  bool same_tokens = false;
  bool same_bytes = false;
  std::string difference;  // where the tokens differ, in words
};

namespace detail {

// The six white-space bytes of the task files.
inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A token as a message shows it: bytes that are not printable as \xNN, cut after `room` bytes.
inline std::string shown(const std::string& token, std::size_t room = 24) {
  std::string s = "'";
  for (std::size_t i = 0; i < token.size() && i < room; ++i) {
    unsigned char c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7f) {
      s += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s + (token.size() > room ? "...'" : "'");
}

// Hands out the tokens of a text one by one, counting the lines passed.
struct Tokens {
  const std::string& text;
  std::size_t at = 0;
  long line = 1;
  bool next(std::string& token) {
    while (at < text.size() && blank(text[at])) line += text[at++] == '\n';
    if (at == text.size()) return false;
    std::size_t from = at;
    while (at < text.size() && !blank(text[at])) ++at;
    token.assign(text, from, at - from);
    return true;
  }
};

}  // namespace detail

inline Comparison compare(const std::string& got, const std::string& want) {
  Comparison c;
  c.same_bytes = got == want;
  detail::Tokens g{got}, w{want};
  std::string a, b;
  for (long k = 1;; ++k) {
    bool has_a = g.next(a), has_b = w.next(b);
    std::string place = "token " + std::to_string(k) + " (line " + std::to_string(g.line) + ")";
    if (!has_a && !has_b) break;
    if (!has_a) {
      c.difference = "the answer ends before token " + std::to_string(k) + ", expected " + detail::shown(b);
      return c;
    }
    if (!has_b) {
      c.difference = place + " is " + detail::shown(a) + ", expected the end of the answer";
      return c;
    }
    if (a != b) {
      c.difference = place + " is " + detail::shown(a) + ", expected " + detail::shown(b);
      return c;
    }
  }
  c.same_tokens = true;
  return c;
}

}  // namespace judge
