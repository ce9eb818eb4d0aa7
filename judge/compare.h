// Compares a program's answer with the expected one as two streams, each through one block:
// byte for byte, and where that differs, token by token (numbers within an optional tolerance),
// naming the first differing token, its number and line. At most two reads of each, linear, in
// two blocks and 1001 bytes of a token; checked by tests/judge/judge_compare_test and judge_test.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace judge {

static_assert(sizeof(off_t) >= 8, "an answer past 2 GiB needs a 64-bit off_t (_FILE_OFFSET_BITS=64)");

struct Comparison {
  bool same_tokens = false;
  bool same_bytes = false;
  bool within_tolerance = false;  // the tokens matched, some only as numbers within the tolerance
  std::string difference;         // where the tokens differ, in words, or which read failed
  // A failed read of the answer or of the expected one, its errno; the comparison ends there.
  int answer_errno = 0, expected_errno = 0;
};

// The block each side is read through.
constexpr std::size_t kCompareBlock = 65536;
// A longer token is never read as a number: it is compared as bytes, and a token whose first
// bytes differ is read no further than this.
constexpr std::size_t kLongestNumber = 1000;

namespace detail {

// The six white-space bytes of the task files: space, \t, \n, \v, \f and \r.
inline bool blank(char c) { return c == ' ' || static_cast<unsigned char>(c) - 9u < 5u; }

constexpr std::size_t kShownBytes = 24;

// A token as a message shows it: bytes that are not printable as \xNN, cut after `room` bytes.
inline std::string shown(const std::string& token, std::size_t room = kShownBytes) {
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

// One side's bytes, from a descriptor read with pread from offset 0 (its file offset is left
// alone) or from a string, through a block.
class Reader {
 public:
  Reader(int fd, const std::string* text, std::size_t block)
      : fd_(fd), text_(text), block_(std::max<std::size_t>(1, text ? std::min(block, text->size()) : block)) {}

  // How many bytes are ready at data(), reading the next block when none is: 0 at the end and
  // after a failed read.
  std::size_t ready() {
    if (pos_ == len_ && !end_) fill();
    return len_ - pos_;
  }
  const char* data() const { return block_.data() + pos_; }
  void skip(std::size_t n) { pos_ += n; }
  // The run of ready bytes that are white space, or with `blanks` false, are not.
  std::size_t run(bool blanks) {
    std::size_t n = ready(), i = 0;
    const char* p = data();
    while (i < n && blank(p[i]) == blanks) ++i;
    return i;
  }
  int error() const { return error_; }
  void rewind() {
    at_ = 0;
    pos_ = len_ = 0;
    end_ = false;
  }

 private:
  void fill() {
    pos_ = len_ = 0;
    if (text_) {
      std::size_t from = static_cast<std::size_t>(at_);
      len_ = std::min(block_.size(), text_->size() - from);
      std::memcpy(block_.data(), text_->data() + from, len_);
    } else {
      ssize_t k;
      do k = pread(fd_, block_.data(), block_.size(), at_);
      while (k < 0 && errno == EINTR);
      if (k < 0) error_ = errno;
      len_ = k > 0 ? static_cast<std::size_t>(k) : 0;
    }
    end_ = len_ == 0;
    at_ += static_cast<off_t>(len_);
  }

  int fd_;
  const std::string* text_;
  std::vector<char> block_;
  off_t at_ = 0;
  std::size_t pos_ = 0, len_ = 0;
  bool end_ = false;
  int error_ = 0;
};

// Passes the white space a reader stands at, adding the line ends to `lines` where given.
inline void skip_blanks(Reader& r, std::uint64_t* lines) {
  while (std::size_t m = r.run(true)) {
    if (lines) *lines += static_cast<std::uint64_t>(std::count(r.data(), r.data() + m, '\n'));
    r.skip(m);
  }
}

// Adds to `kept` what it lacks of `most` bytes, from the m at p.
inline void keep(std::string& kept, const char* p, std::size_t m, std::size_t most) {
  if (kept.size() < most) kept.append(p, std::min(m, most - kept.size()));
}

// Reads on in the token a reader stands at until `kept` holds `most` bytes or the whole token.
inline void rest(Reader& r, std::string& kept, std::size_t most) {
  while (kept.size() < most) {
    std::size_t m = r.run(false);
    if (m == 0) return;
    keep(kept, r.data(), m, most);
    r.skip(m);
  }
}

// Reads the tokens both readers stand at side by side, keeping the first `most` bytes of each
// in a and b: true when they are the same bytes. Where they differ, reading ends once a and b
// are each `most` bytes or the whole token, all that a message or a number needs; a token of
// gigabytes is never held.
inline bool same_token(Reader& g, Reader& w, std::string& a, std::string& b, std::size_t most) {
  bool same = true;
  for (;;) {
    std::size_t na = g.run(false), nb = w.run(false);
    if (na == 0 || nb == 0) {
      same = same && na == nb;
      break;
    }
    std::size_t m = std::min(na, nb);
    same = same && std::memcmp(g.data(), w.data(), m) == 0;
    keep(a, g.data(), m, most);
    keep(b, w.data(), m, most);
    g.skip(m);
    w.skip(m);
    if (!same && a.size() >= most && b.size() >= most) return false;
  }
  if (!same) {
    rest(g, a, most);
    rest(w, b, most);
  }
  return same;
}

// A plain decimal: an optional sign, digits with at most one '.' among or around them, then
// an optional exponent (e or E, an optional sign, digits). Hexadecimal, inf and nan, which
// strtod would take, are not numbers here.
inline bool plain_decimal(const std::string& t) {
  auto digit = [&](std::size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  auto sign = [&](std::size_t i) { return i < t.size() && (t[i] == '+' || t[i] == '-'); };
  std::size_t i = sign(0) ? 1 : 0, digits = 0;
  for (; digit(i); ++i) ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; digit(i); ++i) ++digits;
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    i += sign(i + 1) ? 2 : 1;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == t.size();
}

// The token's value where it is a number: a plain decimal of at most kLongestNumber bytes
// within double's range. The judge keeps the C locale, whose decimal point strtod reads.
inline std::optional<double> number(const std::string& t) {
  if (t.size() > kLongestNumber || !plain_decimal(t)) return std::nullopt;
  double v = std::strtod(t.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// |got - want| at most tol, or at most tol times |want|; each side rounded to a double first,
// which an x87 register's longer fraction would otherwise leave to the compiler.
inline bool near(double got, double want, double tol) {
  volatile double diff = std::fabs(got - want), bound = tol * std::fabs(want);
  return diff <= tol || diff <= bound;
}

inline Comparison compare_streams(Reader& g, Reader& w, std::optional<double> tolerance) {
  Comparison c;
  auto failed = [&] {
    c.answer_errno = g.error();
    c.expected_errno = w.error();
    if (c.answer_errno == 0 && c.expected_errno == 0) return false;
    c.difference = std::string("cannot read the ") + (c.answer_errno ? "answer: " : "expected answer: ") +
                   std::strerror(c.answer_errno ? c.answer_errno : c.expected_errno);
    return true;
  };
  // Byte for byte first, at memcmp's pace: the whole work for an accepted answer.
  for (;;) {
    std::size_t na = g.ready(), nb = w.ready();
    if (failed()) return c;
    if (na == 0 || nb == 0) {
      c.same_bytes = na == nb;
      break;
    }
    std::size_t m = std::min(na, nb);
    if (std::memcmp(g.data(), w.data(), m) != 0) break;
    g.skip(m);
    w.skip(m);
  }
  if (c.same_bytes) {
    c.same_tokens = true;
    return c;
  }
  // Then token by token from the start again, the lines counted in the answer.
  g.rewind();
  w.rewind();
  const std::size_t most = (tolerance ? kLongestNumber : kShownBytes) + 1;
  std::uint64_t line = 1;
  bool within = false;
  std::string a, b;
  for (std::uint64_t k = 1;; ++k) {
    skip_blanks(g, &line);
    skip_blanks(w, nullptr);
    bool has_a = g.ready() > 0, has_b = w.ready() > 0;
    if (failed()) return c;
    if (!has_a && !has_b) break;
    a.clear();
    b.clear();
    bool same = has_a && has_b && same_token(g, w, a, b, most);
    if (!has_a) rest(w, b, most);
    if (!has_b) rest(g, a, most);
    if (failed()) return c;
    if (same) continue;
    if (has_a && has_b && tolerance) {
      std::optional<double> x = number(a), y = number(b);
      if (x && y && near(*x, *y, *tolerance)) {
        within = true;
        continue;
      }
    }
    std::string place = "token " + std::to_string(k) + " (line " + std::to_string(line) + ")";
    if (!has_a)
      c.difference = "the answer ends before token " + std::to_string(k) + ", expected " + shown(b);
    else if (!has_b)
      c.difference = place + " is " + shown(a) + ", expected the end of the answer";
    else
      c.difference = place + " is " + shown(a) + ", expected " + shown(b);
    return c;
  }
  c.same_tokens = true;
  c.within_tolerance = within;
  return c;
}

}  // namespace detail

// The answer against the expected one, as two descriptors read with pread from offset 0
// through blocks of `block` bytes; two numbers are the same token within `tolerance`, when
// given, absolutely or relative to the expected one.
inline Comparison compare_fds(int answer, int expected, std::optional<double> tolerance = std::nullopt,
                              std::size_t block = kCompareBlock) {
  detail::Reader g(answer, nullptr, block), w(expected, nullptr, block);
  return detail::compare_streams(g, w, tolerance);
}

// The same for two texts in memory.
inline Comparison compare(const std::string& got, const std::string& want,
                          std::optional<double> tolerance = std::nullopt, std::size_t block = kCompareBlock) {
  detail::Reader g(-1, &got, block), w(-1, &want, block);
  return detail::compare_streams(g, w, tolerance);
}

}  // namespace judge
