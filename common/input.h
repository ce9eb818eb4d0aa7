// Strict streaming input through one 64 KiB buffer, refilled only when every byte in it is
// taken and another is wanted: integer tokens, words, lines and runs of bytes, from a file, a
// FIFO whose writer waits, or a device. O(1) per byte. Checked in tests/taskfile_test.cpp
// against a reading from the definition, and through every program.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bytes.h"
#include "fast_read.h"

namespace taskfile {

// What an integer token turned out to be. For a rejection, `text` holds what the message
// shows: the token's first bytes as they stand (not_integer, too_long), or the value's sign
// and significant digits (too_big: more than ten of them).
struct IntToken {
  enum Kind { ok, missing, not_integer, too_big, too_long } kind = missing;
  std::int64_t value = 0;
  std::string text;
};

class Input {
 public:
  static constexpr std::size_t kBlock = 1 << 16;
  // The fast paths work only where this many bytes are already in the buffer, so that what
  // they read is input, never stale bytes; below it, and at every refill, the careful path
  // reads one token at a time.
  static constexpr std::size_t kLookahead = 128;
  // quick_int looks past at most this many white-space bytes before a token.
  static constexpr std::size_t kQuickSpaces = 16;
  static_assert(kReadsAfter <= kLookahead && kQuickSpaces + kPlainReach <= kLookahead,
                "the fast paths read only bytes already in the buffer");
  // The longest integer token read, in bytes: sign, leading zeros and digits.
  static constexpr std::size_t kLongestInteger = 1000000;

  // on_error is called with errno when a read fails and must not return.
  using OnError = void (*)(void* owner, int err);
  Input(int fd, OnError on_error, void* owner) : fd_(fd), on_error_(on_error), owner_(owner) {
    struct stat st;
    never_waits_ = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  }

  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::size_t available() const { return end_ - pos_; }

  // True at the end of the input. Reads only when the buffer is empty: a byte is wanted then.
  bool at_end() {
    if (pos_ == end_ && !eof_) refill();
    return pos_ == end_;
  }

  // The next byte without taking it, or -1 at the end of the input.
  int peek() { return at_end() ? -1 : static_cast<unsigned char>(buf_[pos_]); }

  // Skips white space; false when the input ends first.
  bool skip_space() {
    for (;;) {
      while (pos_ < end_ && is_space(buf_[pos_])) ++pos_;
      if (pos_ < end_) return true;
      if (eof_) return false;
      refill();
    }
  }

  // The common case of int_token, decided from bytes already in the buffer: a few white-space
  // bytes, then a plain token (see plain_int). The token is taken, and its value given whatever
  // it is, for the caller to judge; false, with nothing taken, when anything else is met.
  bool quick_int(std::int64_t& value) {
    if (end_ - pos_ < kLookahead) return false;
    const char* p = buf_ + pos_;
    for (std::size_t k = 0; is_space(*p); ++k, ++p)
      if (k == kQuickSpaces) return false;
    const char* end = plain_int(p, value);
    if (!end) return false;
    pos_ = end - buf_;
    return true;
  }

  // Up to `count` plain integer tokens in lo..hi, stored from `out` on, for as long as whole
  // 64-byte blocks of them lie in the buffer (see short_tokens and long_tokens); returns how
  // many. It stops before a block that holds any other token, whose tokens the caller then
  // reads one at a time. The scan always starts just after white space or a token.
  std::uint64_t quick_ints(int* out, std::uint64_t count, int lo, int hi) {
    std::uint64_t got = 0;
    while (got < count && end_ - pos_ >= kLookahead) {
      const char* base = buf_ + pos_;
      std::uint64_t space = Fast::space_mask(base);
      std::uint64_t last = 0;
      if (std::uint64_t taken = short_tokens(base, space, out + got, count - got, lo, hi, last)) {
        got += taken;
        // All wanted: stop after the last one taken, leaving what follows unread.
        pos_ += got == count ? last + 1 : kScan;
      } else if ((taken = long_tokens(base, space, out + got, count - got, lo, hi, last))) {
        got += taken;
        pos_ += last;
      } else {
        break;
      }
    }
    return got;
  }

  // The next white-space-delimited token as an integer: an optional sign and decimal digits.
  // It is read to its end, kLongestInteger bytes at most, and only its first significant
  // digits are kept: a token with any other byte in those bytes is not an integer, however
  // many digits come before it; one that runs on past them is too long.
  IntToken int_token() {
    IntToken tok;
    if (!skip_space()) return tok;
    // The usual short token, converted in the pass that finds its end in the buffer.
    const char* p = buf_ + pos_;
    const char* end = buf_ + end_;
    bool negative = *p == '-';
    p += *p == '-' || *p == '+';
    const char* digits = p;
    std::uint64_t magnitude = 0;
    unsigned d = 0;
    while (p < end && p - digits < 10 && (d = static_cast<unsigned char>(*p) - 48u) <= 9) {
      magnitude = magnitude * 10 + d;
      ++p;
    }
    if (p > digits && ((p < end && is_space(*p)) || (p == end && eof_))) {
      pos_ = p - buf_;
      tok.kind = IntToken::ok;
      tok.value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
      return tok;
    }
    return long_int_token();
  }

  // The next word (a run of non-space bytes), passed on as it arrives, a stretch at a time,
  // to chunk(const char*, size); its length is returned, counted up to most + 1 at the
  // longest, where reading stops (the stretches hold that many bytes at most).
  template <class Chunk>
  std::size_t word_chunks(std::size_t most, Chunk&& chunk) {
    if (!skip_space()) return 0;
    return take_until(most, Fast::word_end, [&](const char* p, std::size_t k, std::size_t) { chunk(p, k); });
  }

  // The next word: its first `keep` bytes go to out[0..keep), its length as for word_chunks.
  std::size_t word(char* out, std::size_t keep, std::size_t most) {
    if (!skip_space()) return 0;
    return take_until(most, Fast::word_end, Keeper{out, keep});
  }

  // The next line, without its line end (a line feed, or a carriage return and a line feed);
  // `out` and the returned length as for word. False at the end of the input.
  bool line(char* out, std::size_t& length, std::size_t keep, std::size_t most) {
    return line_to(length, most, Keeper{out, keep});
  }

  // The next line, passed on as for word_chunks; a carriage return before its line end is
  // passed on too, but not counted in `length`.
  template <class Chunk>
  bool line_chunks(std::size_t& length, std::size_t most, Chunk&& chunk) {
    return line_to(length, most, [&](const char* p, std::size_t k, std::size_t) { chunk(p, k); });
  }

  // Passes the next bytes, `count` at most, as they arrive, to chunk(const char*, size);
  // returns how many there were (fewer than count only at the end of the input).
  template <class Chunk>
  std::uint64_t bytes(std::uint64_t count, Chunk&& chunk) {
    std::uint64_t passed = 0;
    while (passed < count && !at_end()) {
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(end_ - pos_, count - passed));
      chunk(buf_ + pos_, k);
      pos_ += k;
      passed += k;
    }
    return passed;
  }

 private:
  // Reads once more into the emptied buffer: called only when every byte in it is taken,
  // so that a read is made only for a byte that is wanted.
  void refill() {
    pos_ = end_ = 0;
    for (;;) {
      ssize_t got = ::read(fd_, buf_, kBlock);
      if (got > 0) {
        end_ = static_cast<std::size_t>(got);
        return;
      }
      if (got == 0) {
        eof_ = true;
        return;
      }
      if (errno != EINTR) on_error_(owner_, errno);
    }
  }

  // The next line through `sink` (see take_until), its length as for line.
  template <class Sink>
  bool line_to(std::size_t& length, std::size_t most, Sink&& sink) {
    length = 0;
    if (at_end()) return false;
    auto line_end = [](const char* p, const char* end) {
      const void* lf = std::memchr(p, '\n', end - p);
      return lf ? static_cast<const char*>(lf) : end;
    };
    length = take_until(most + 1, line_end, sink);
    // Too long whatever follows (no carriage return left that the line end would drop): no
    // byte after it is waited for.
    if (length > most + 1 || (length == most + 1 && last_ != '\r')) {
      length = most + 1;
      return true;
    }
    bool ended = peek() == '\n';
    if (ended) ++pos_;
    if (length > 0 && (ended || at_end()) && last_ == '\r') --length;
    if (length > most) length = most + 1;
    return true;
  }

  // A sink for take_until that keeps an item's first `keep` bytes in out.
  struct Keeper {
    char* out;
    std::size_t keep;
    void operator()(const char* p, std::size_t k, std::size_t length) const {
      if (length < keep) std::memcpy(out + length, p, std::min(k, keep - length));
    }
  };

  // Takes bytes up to where stop(p, end) says the item ends, handing each stretch to
  // sink(p, size, length so far) and counting up to `most` + 1; the last byte taken stays in
  // last_.
  template <class Stop, class Sink>
  std::size_t take_until(std::size_t most, Stop stop, Sink&& sink) {
    std::size_t length = 0;
    for (;;) {
      if (pos_ == end_ && (eof_ || (refill(), pos_ == end_))) return length;
      const char* p = buf_ + pos_;
      const char* q = stop(p, buf_ + end_);
      std::size_t k = q - p;
      if (k > most + 1 - length) k = most + 1 - length;
      if (k > 0) {
        sink(p, k, length);
        last_ = p[k - 1];
      }
      length += k;
      pos_ += k;
      if (length > most || pos_ < end_) return length;
    }
  }

  // int_token's whole rule, a byte at a time: the token is read to its end, or until it is
  // known not to be an integer of at most kLongestInteger bytes; what a message shows of it
  // is kept. A byte no integer holds decides at once: what the message shows of the rest is
  // then taken only from bytes that come without waiting (a file's, not a FIFO's).
  IntToken long_int_token() {
    IntToken tok;
    std::string raw;          // the token's first bytes as they stand
    std::string significant;  // its digits after the leading zeros, as many as a message shows
    std::size_t bytes = 0, digits = 0, zeros = 0;
    const bool negative = peek() == '-';
    for (int c = peek(); c >= 0 && !is_space(static_cast<unsigned char>(c)); c = peek()) {
      if (++bytes > kLongestInteger) {
        tok.kind = IntToken::too_long;
        tok.text = raw;
        return tok;
      }
      if (raw.size() <= kShownBytes) raw += static_cast<char>(c);
      ++pos_;
      if (bytes == 1 && (c == '-' || c == '+')) continue;
      if (!is_digit(static_cast<unsigned char>(c))) {
        while (raw.size() <= kShownBytes && (pos_ < end_ || (never_waits_ && !at_end())) && !is_space(buf_[pos_]))
          raw += buf_[pos_++];
        tok.kind = IntToken::not_integer;
        tok.text = raw;
        return tok;
      }
      if (c == '0' && digits == zeros)
        ++zeros;
      else if (significant.size() <= kShownBytes)
        significant += static_cast<char>(c);
      ++digits;
    }
    if (digits == 0) {  // a lone sign
      tok.kind = IntToken::not_integer;
      tok.text = raw;
    } else if (digits - zeros > 10) {
      tok.kind = IntToken::too_big;
      tok.text = (negative ? "-" : "") + significant;
    } else {
      std::int64_t magnitude = 0;
      for (char digit : significant) magnitude = magnitude * 10 + (digit - '0');
      tok.kind = IntToken::ok;
      tok.value = negative ? -magnitude : magnitude;
    }
    return tok;
  }

  int fd_;
  OnError on_error_;
  void* owner_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool never_waits_ = false;  // a regular file or a block device: a read returns at once
  char last_ = 0;
  // Room before the buffer, so that the 16 bytes ending with any byte of it can be loaded.
  static constexpr std::size_t kFront = 16;
  static_assert(kReadsBefore <= kFront, "a token's 16 bytes may start before the buffer");
  char storage_[kFront + kBlock] = {};
  char* const buf_ = storage_ + kFront;
};

}  // namespace taskfile
