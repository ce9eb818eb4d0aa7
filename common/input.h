// Strict streaming input: reads a file descriptor through one fixed 64 KiB buffer, refilled
// as the caller asks for more, and hands out integer tokens, words, lines and raw runs of
// bytes. Nothing past the buffer that holds the last item asked for is read, so a regular
// file of any size, a FIFO or a device all work; memory is the buffer plus what the caller
// keeps. O(1) per byte. Checked in tests/taskfile_test.cpp and through every program.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bytes.h"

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
  // The fast paths look at most this far ahead without refilling; the bulk reader scans
  // blocks of kScan bytes.
  static constexpr std::size_t kLookahead = 128;
  static constexpr std::size_t kScan = 64;
  // The longest integer token read, leading zeros included.
  static constexpr std::size_t kLongestInteger = 1000000;

  // on_error is called with errno when a read fails and must not return.
  using OnError = void (*)(void* owner, int err);
  Input(int fd, OnError on_error, void* owner) : fd_(fd), on_error_(on_error), owner_(owner) {}

  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Makes at least `want` (at most kLookahead) bytes available unless the input ends first;
  // returns how many are.
  std::size_t fill(std::size_t want) {
    while (end_ - pos_ < want && !eof_) refill();
    return end_ - pos_;
  }

  std::size_t available() const { return end_ - pos_; }
  bool at_end() { return fill(1) == 0; }

  // The next byte without taking it, or -1 at the end of the input.
  int peek() { return fill(1) ? static_cast<unsigned char>(buf_[pos_]) : -1; }

  // Skips white space; false when the input ends first.
  bool skip_space() {
    for (;;) {
      while (pos_ < end_ && is_space(buf_[pos_])) ++pos_;
      if (pos_ < end_) return true;
      if (eof_) return false;
      refill();
    }
  }

  // The common case of int_token, decided without refilling: a few white-space bytes, then
  // a plain token (see plain_int) well inside the buffer. False, with nothing taken, when
  // anything else is met; int_token then decides.
  bool quick_int(std::int64_t& value) {
    if (end_ - pos_ < kLookahead) return false;
    const char* p = buf_ + pos_;
    for (int k = 0; is_space(*p); ++k, ++p)
      if (k == 16) return false;
    const char* end = plain_int(p, value);
    if (!end) return false;
    pos_ = end - buf_;
    return true;
  }

  // Up to `count` plain integer tokens in lo..hi, stored from `out` on, for as long as they
  // lie well inside the buffer; returns how many. It stops before any other token,
  // which the caller then reads the careful way. A 64-bit mask of the white space in each
  // 64-byte block gives every token's start at once, so the tokens are converted
  // independently of one another rather than each waiting for the end of the last.
  std::uint64_t quick_ints(int* out, std::uint64_t count, int lo, int hi) {
    std::uint64_t got = 0;
    while (got < count) {
      if (fill(kLookahead) < kLookahead) return got;
      const char* base = buf_ + pos_;
      std::uint64_t space = space_mask64(base);
      std::uint64_t last = 0;
      if (std::uint64_t taken = short_tokens(base, space, out + got, count - got, lo, hi, last)) {
        got += taken;
        pos_ += got == count ? last + 1 : kScan;
        continue;
      }
      if (std::uint64_t taken = long_tokens(base, space, out + got, count - got, lo, hi, last)) {
        got += taken;
        pos_ += last;
        continue;
      }
      // The scan always starts just after white space or a token, never inside one.
      std::uint64_t starts = ~space & ((space << 1) | 1);
      std::size_t done = 0;  // the end of the last token taken, from base
      for (; starts; starts &= starts - 1) {
        if (got == count) break;
        std::size_t at = static_cast<std::size_t>(__builtin_ctzll(starts));
        std::int64_t value = 0;
        const char* end = nullptr;
        // A one-digit token, the commonest in small-valued input, needs no conversion; one of
        // up to eight digits ending in this block has its length from the mask.
        unsigned digit = static_cast<unsigned char>(base[at]) - 48u;
        std::uint64_t after = space >> at;
        unsigned len = after ? static_cast<unsigned>(__builtin_ctzll(after)) : 64;
        if (digit <= 9 && len == 1) {
          value = digit;
          end = base + at + 1;
        } else if (len <= 8 && digit <= 9) {
          std::uint64_t d = load8(base + at) ^ (kOnes * '0');
          if ((other_lanes(d) & low_lanes(len)) == 0) {
            value = static_cast<std::int64_t>(eight_digits(d, static_cast<int>(len)));
            end = base + at + len;
          }
        } else if (len <= 11) {
          end = signed_or_long_int(base + at, len, value);
        } else {
          end = plain_int(base + at, value);
        }
        if (!end || value < lo || value > hi) {
          pos_ += done;
          return got;
        }
        out[got++] = static_cast<int>(value);
        done = end - base;
      }
      // All wanted: stop after the last one taken, leaving what follows unread.
      pos_ += got == count || done > kScan ? done : kScan;
    }
    return got;
  }

  // The next white-space-delimited token as an integer: an optional sign and decimal digits.
  // Leading zeros are skipped unstored, up to kLongestInteger bytes in all; a token is given
  // up on as soon as it cannot be a 32-bit integer, after at most a message's worth of
  // further bytes.
  IntToken int_token() {
    IntToken tok;
    if (!skip_space()) return tok;
    fill(kLookahead);
    // The usual short token, converted in the pass that finds its end.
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
    return take_until(most, word_end, [&](const char* p, std::size_t k, std::size_t) { chunk(p, k); });
  }

  // The next word: its first `keep` bytes go to out[0..keep), its length as for word_chunks.
  std::size_t word(char* out, std::size_t keep, std::size_t most) {
    if (!skip_space()) return 0;
    return take_until(most, word_end, Keeper{out, keep});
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
  // The tokens of a 64-byte block at once, when all of them are one or two digits and none
  // runs on past the block (the common case of small values): each value is formed at its
  // token's last byte from the digit there and the digit before, sixteen bytes at a time.
  // Stores the values (at most `room`) and returns how many, with `last` the position of the
  // last one's final byte; 0, with nothing stored, when the block is not such a block.
  static std::uint64_t short_tokens(const char* base, std::uint64_t space, int* out, std::uint64_t room, int lo, int hi,
                                    std::uint64_t& last) {
#if defined(__SSE2__)
    if (lo > 0 || hi < 99) return 0;
    std::uint64_t token = ~space;
    if (token & (token << 1) & (token << 2)) return 0;   // three token bytes in a row
    if ((token >> 63) && !is_space(base[64])) return 0;  // a token running on past the block
    std::uint64_t ends = token & ((space >> 1) | (std::uint64_t(1) << 63));
    // A block holds at most 32 tokens; counting them (no instruction for it on every
    // processor) is needed only near the end of what is wanted.
    if (!ends || (room < 32 && static_cast<std::uint64_t>(__builtin_popcountll(ends)) > room)) return 0;
    alignas(16) unsigned char value[64];
    std::uint64_t digits = 0;
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    for (int k = 0; k < 4; ++k) {
      __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * k)), zero);
      digits |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d))))
                << (16 * k);
      // The byte before each; before the block's first byte, which starts a token, a zero.
      __m128i before = k == 0
                           ? _mm_slli_si128(d, 1)
                           : _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * k - 1)), zero);
      __m128i tens = _mm_and_si128(before, _mm_cmpeq_epi8(_mm_min_epu8(before, nine), before));
      // Times ten by 16-bit shifts: a byte of at most 9 shifted by 3 cannot reach the next.
      tens = _mm_add_epi8(_mm_slli_epi16(tens, 3), _mm_slli_epi16(tens, 1));
      _mm_store_si128(reinterpret_cast<__m128i*>(value + 16 * k), _mm_add_epi8(d, tens));
    }
    if (token & ~digits) return 0;  // a sign or any other byte
    last = 63 - static_cast<std::uint64_t>(__builtin_clzll(ends));
    std::uint64_t taken = 0;
    for (; ends; ends &= ends - 1) out[taken++] = value[__builtin_ctzll(ends)];
    return taken;
#else
    (void)base, (void)space, (void)out, (void)room, (void)lo, (void)hi, (void)last;
    return 0;
#endif
  }

  // A token of len (at most 11) bytes at p, ending in this block: a plain integer token (see
  // plain_int), converted from the 16 bytes that end with it (see sixteen_digits). Its end,
  // with its value; nullptr for anything else.
  static const char* signed_or_long_int(const char* p, unsigned len, std::int64_t& value) {
#if defined(__SSE2__)
    bool negative = *p == '-';
    unsigned digits = len - negative;
    if (digits == 0 || digits > 10) return nullptr;
    __m128i d = digits_before(p + len, digits);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)) != 0xFFFF) return nullptr;
    std::int64_t magnitude = static_cast<std::int64_t>(sixteen_digits(d));
    value = negative ? -magnitude : magnitude;
    return p + len;
#else
    (void)len;
    return plain_int(p, value);
#endif
  }

#if defined(__SSE2__)
  // The `digits` (at most 16) bytes that end at `end`, less '0', right-aligned in 16 lanes
  // with zeros before them.
  static __m128i digits_before(const char* end, unsigned digits) {
    // 16 zero bytes, then 16 of all ones: the 16 from kKeep + digits keep the last `digits`.
    alignas(16) static constexpr unsigned char kKeep[32] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), _mm_set1_epi8('0'));
    return _mm_and_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + digits)));
  }

  // The number whose 16 decimal digits (0..9, most significant first) are the lanes of d:
  // digits are paired, the pairs joined to fours and the fours to eights by multiply-adds.
  static std::uint64_t sixteen_digits(__m128i d) {
    // Lowest address first, so the earlier digit of each pair is the low byte of its lane.
    __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                  _mm_srli_epi16(d, 8));
    __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100 x earlier + later
    __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));  // 10000 x, + 1 x
    std::uint64_t high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    std::uint64_t low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    return high * 100000000 + low;
  }
#endif

  // The tokens of a 64-byte block that end in it, when all of them are plain integer tokens
  // (an optional '-' and one to ten digits) in lo..hi: checked for the whole block at once,
  // then each converted from the 16 bytes that end with it. Stores the values (at most
  // `room`) and returns how many, with `next` the position just after the last one taken,
  // where the scan goes on; 0, with nothing taken, when the block is not such a block.
  static std::uint64_t long_tokens(const char* base, std::uint64_t space, int* out, std::uint64_t room, int lo, int hi,
                                   std::uint64_t& next) {
#if defined(__SSE2__)
    std::uint64_t token = ~space;
    std::uint64_t starts = token & ((space << 1) | 1);
    std::uint64_t ends = token & ((space >> 1) | (std::uint64_t(is_space(base[kScan])) << 63));
    if (!ends) return 0;
    std::uint64_t digit = 0, minus = 0;
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), dash = _mm_set1_epi8('-');
    for (int k = 0; k < 4; ++k) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * k));
      __m128i d = _mm_sub_epi8(x, zero);
      digit |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d))))
               << (16 * k);
      minus |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, dash)))) << (16 * k);
    }
    // Digits and signs only, a sign only first and never last in its token.
    if ((token & ~(digit | minus)) || (minus & ~starts) || (minus & ends)) return 0;
    // The tokens that end in the block; a last one running on past it waits for the next scan.
    std::uint64_t last = 63 - static_cast<std::uint64_t>(__builtin_clzll(ends));
    starts &= last == 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << last) - 1;
    std::uint64_t taken = 0, stop = 0;
    bool bad = false;
    for (; starts && taken < room; starts &= starts - 1, ends &= ends - 1) {
      unsigned at = static_cast<unsigned>(__builtin_ctzll(starts)), end = static_cast<unsigned>(__builtin_ctzll(ends));
      unsigned negative = static_cast<unsigned>(minus >> at) & 1, digits = end + 1 - at - negative;
      if (digits > 10) return 0;
      std::int64_t magnitude = static_cast<std::int64_t>(sixteen_digits(digits_before(base + end + 1, digits)));
      std::int64_t value = negative ? -magnitude : magnitude;
      bad |= value < lo || value > hi;
      out[taken++] = static_cast<int>(value);
      stop = end + 1;
    }
    if (bad) return 0;
    next = stop;  // white space, or the start of a token that runs on past the block
    return taken;
#else
    (void)base, (void)space, (void)out, (void)room, (void)lo, (void)hi, (void)next;
    return 0;
#endif
  }

  // Lanes of d (bytes xor '0') that do not hold a digit: a high nibble, or a value above 9.
  // A carry out of a non-digit lane only disturbs the lanes after it.
  static std::uint64_t other_lanes(std::uint64_t d) {
    return (d & (kOnes * 0xF0)) | ((d + kOnes * 6) & (kOnes * 0x10));
  }

  // The lowest k lanes (k <= 8), all bits.
  static std::uint64_t low_lanes(unsigned k) { return k >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * k)) - 1; }

  // A plain integer token at p: an optional '-' and one to ten digits, followed by white
  // space. Its end, with its value; nullptr for anything else. Reads at most 20 bytes.
  static const char* plain_int(const char* p, std::int64_t& value) {
    bool negative = *p == '-';
    p += negative;
    std::uint64_t d = load8(p) ^ (kOnes * '0');
    std::uint64_t other = other_lanes(d);
    int len = other ? __builtin_ctzll(other) >> 3 : 8;
    if (len == 0) return nullptr;
    std::uint64_t magnitude = eight_digits(d, len);
    p += len;
    if (len == 8) {
      // Up to two more digits, converted without branching on how many.
      std::uint64_t d2 = load8(p) ^ (kOnes * '0'), other2 = other_lanes(d2);
      unsigned more = other2 ? static_cast<unsigned>(__builtin_ctzll(other2)) >> 3 : 8;
      if (more > 2) return nullptr;
      std::uint64_t first = d2 & 0xFF, second = d2 >> 8 & 0xFF;
      std::uint64_t one = more >= 1, two = more == 2;
      magnitude = magnitude * (1 + 9 * one + 90 * two) + one * first * (1 + 9 * two) + two * second;
      p += more;
    }
    if (!is_space(*p)) return nullptr;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return p;
  }

  // The value of the first len (1 to 8) digit lanes of d, lowest byte first: shifted up so
  // that the missing lanes are leading zeros, then combined pairwise in three multiplies.
  static std::uint64_t eight_digits(std::uint64_t d, int len) {
    if (len < 8) d <<= 8 * (8 - len);
    d = d * 10 + (d >> 8);
    return (((d & 0x000000FF000000FFu) * 0x000F424000000064u) +
            (((d >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
           32;
  }

  // Moves what is left to the front and reads once more behind it.
  void refill() {
    std::size_t left = end_ - pos_;
    std::memmove(buf_, buf_ + pos_, left);
    pos_ = 0;
    end_ = left;
    for (;;) {
      ssize_t got = ::read(fd_, buf_ + end_, kBlock);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        return;
      }
      if (got == 0) {
        eof_ = true;
        return;
      }
      if (errno != EINTR) on_error_(owner_, errno);
    }
  }

  // Where a word that goes on at p ends, at most at `end`.
  static const char* word_end(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while none is white space, then eight.
    for (; end - p >= 16; p += 16)
      if (unsigned space = space_mask16(p)) return p + __builtin_ctz(space);
#endif
    while (end - p >= 8 && lanes_space(load8(p)) == 0) p += 8;
    while (p < end && !is_space(*p)) ++p;
    return p;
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

  IntToken long_int_token() {
    IntToken tok;
    std::string raw;  // the token's first bytes, leading zeros included, for a message
    auto take = [&](int c) {
      if (raw.size() <= kShownBytes) raw += static_cast<char>(c);
      ++pos_;
    };
    int c = peek();
    bool negative = c == '-';
    if (c == '-' || c == '+') take(c), c = peek();
    std::size_t zeros = 0;
    while (c == '0' && zeros <= kLongestInteger) take(c), c = peek(), ++zeros;
    if (zeros > kLongestInteger) {
      tok.kind = IntToken::too_long;
      tok.text = raw;
      return tok;
    }
    std::string significant;
    while (c >= 0 && is_digit(c) && significant.size() <= kShownBytes) {
      significant += static_cast<char>(c);
      take(c);
      c = peek();
    }
    if (c >= 0 && !is_space(c) && !is_digit(c)) {
      while (c >= 0 && !is_space(c) && raw.size() <= kShownBytes) take(c), c = peek();
      tok.kind = IntToken::not_integer;
      tok.text = raw;
      return tok;
    }
    if (significant.empty() && zeros == 0) {  // a lone sign
      tok.kind = IntToken::not_integer;
      tok.text = raw;
      return tok;
    }
    if (significant.size() > 10) {
      tok.kind = IntToken::too_big;
      tok.text = (negative ? "-" : "") + significant;
      return tok;
    }
    std::int64_t magnitude = 0;
    for (char digit : significant) magnitude = magnitude * 10 + (digit - '0');
    tok.kind = IntToken::ok;
    tok.value = negative ? -magnitude : magnitude;
    return tok;
  }

  int fd_;
  OnError on_error_;
  void* owner_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  char last_ = 0;
  // 16 bytes before the buffer, so that the 16 bytes ending with any byte of it can be loaded.
  static constexpr std::size_t kFront = 16;
  char storage_[kFront + kBlock + kLookahead] = {};
  char* const buf_ = storage_ + kFront;
};

}  // namespace taskfile
