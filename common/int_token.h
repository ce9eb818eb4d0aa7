// Integer tokens: an optional sign and decimal digits, read from their definition one at a time,
// and in bulk from whole 64-byte blocks of plain tokens in the buffer (two block converters over
// the vector twins). O(1) per byte.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "input.h"
#include "vector_twins_avx2.h"

namespace taskfile {

// What a token turned out to be. For a rejection, `text` holds what the message shows: the token's
// first bytes as they stand (not_integer, too_long), or the value's sign and significant digits
// (too_big: more than ten of them).
struct IntToken {
  enum Kind { ok, missing, not_integer, too_big, too_long } kind = missing;
  std::int64_t value = 0;
  std::string text;
};

// The longest integer token read, in bytes: sign, leading zeros and digits.
constexpr std::size_t kLongestInteger = 1000000;

// The next token, read to its end or until it is known not to be an integer of at most
// kLongestInteger bytes, keeping only its first significant digits and what a message shows. A byte
// no integer holds decides at once: what the message shows of the rest is then taken only from
// bytes that come without waiting (a file's, not a FIFO's).
inline IntToken read_int_token(Input& in) {
  if (!in.skip_space()) return {};
  std::string raw;                    // the token's first bytes as they stand
  char significant[kShownBytes + 1];  // its first digits after the leading zeros
  std::size_t bytes = 0, digits = 0, zeros = 0, kept = 0;
  const bool negative = in.peek() == '-';
  for (int c = in.peek(); c >= 0 && !is_space(static_cast<unsigned char>(c)); c = in.peek()) {
    if (++bytes > kLongestInteger) return {IntToken::too_long, 0, raw};
    if (raw.size() <= kShownBytes) raw += static_cast<char>(c);
    in.take(1);
    if (bytes == 1 && (c == '-' || c == '+')) continue;
    if (!is_digit(static_cast<unsigned char>(c))) {
      while (raw.size() <= kShownBytes && in.at_hand() && !is_space(*in.next())) {
        raw += *in.next();
        in.take(1);
      }
      return {IntToken::not_integer, 0, raw};
    }
    if (c == '0' && digits == zeros)
      ++zeros;
    else if (kept < sizeof significant)
      significant[kept++] = static_cast<char>(c);
    ++digits;
  }

  if (digits == 0) return {IntToken::not_integer, 0, raw};  // a lone sign
  if (digits - zeros > 10) return {IntToken::too_big, 0, (negative ? "-" : "") + std::string(significant, kept)};
  std::int64_t magnitude = 0;
  for (std::size_t k = 0; k < kept; ++k) magnitude = magnitude * 10 + (significant[k] - '0');
  return {IntToken::ok, negative ? -magnitude : magnitude, {}};
}

// 64-bit x86 only: pext and the 64-bit move to a vector register have no 32-bit form.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(TASKFILE_PORTABLE)
// The short tokens' values in the Avx2 twin: the bytes of value at the bits of ends, eight bytes at
// a time gathered by pext and widened to eight ints, stored whole, so that each store may write up
// to seven ints past the values it adds (the caller gives room for a block's 64). Returns how many.
__attribute__((target("avx2,bmi,bmi2"))) inline std::uint64_t short_values_avx2(const std::uint8_t* value,
                                                                                std::uint64_t ends, int* out) {
  std::uint64_t taken = 0;
  for (int k = 0; k < 8; ++k) {
    const std::uint64_t at = (ends >> (8 * k)) & 0xFF;
    std::uint64_t bytes;
    std::memcpy(&bytes, value + 8 * k, sizeof bytes);
    const std::uint64_t packed = _pext_u64(bytes, _pdep_u64(at, 0x0101010101010101u) * 0xFF);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + taken),
                        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(packed))));
    taken += static_cast<std::uint64_t>(__builtin_popcountll(at));
  }
  return taken;
}
#endif

// The tokens that end in the block at base when every token byte in it is a digit and no token is
// longer than two (the common case of small values): each value is formed at its token's last byte
// from the digit there and the digit before. A last token that runs on past the block is left for
// the next scan. Stores the values (at most `room`) and returns how many, with `last` the position
// of the last one's final byte; 0, with nothing taken, for any other block. `space` is the block's
// white-space mask. The Avx2 twin gathers the values eight bytes at a time where the room allows it
// (short_values_avx2), every other one value by value. (Tokens of three digits formed here, from
// the digit two bytes before, one by one, were read a quarter slower than by the long tokens'
// converter.)
template <class Bytes = Fast>
inline __attribute__((always_inline)) std::uint64_t short_tokens(const char* base, std::uint64_t space, int* out,
                                                                 std::uint64_t room, int lo, int hi,
                                                                 std::uint64_t& last) {
  const std::uint64_t token = ~space;
  if ((token & (token << 1) & (token << 2)) || lo > 0 || hi < 99) return 0;  // three token bytes in a row
  const bool runs_on = (token >> 63) && !kSpaceTable.at[static_cast<unsigned char>(base[kScan])];
  std::uint64_t ends = token & ((space >> 1) | (std::uint64_t(!runs_on) << 63));

  // A block holds at most 32 tokens; counting them is needed only near the end of what is wanted.
  if (!ends || (room < 32 && static_cast<std::uint64_t>(__builtin_popcountll(ends)) > room)) return 0;
  alignas(16) std::uint8_t value[kScan];
  if (token & ~Bytes::digits_and_pairs(base, value)) return 0;  // a sign or any other byte
  last = 63 - static_cast<std::uint64_t>(__builtin_clzll(ends));
#if defined(__SSE2__) && defined(__x86_64__) && !defined(TASKFILE_PORTABLE)
  if constexpr (std::is_same_v<Bytes, Avx2>)
    if (room >= kScan) return short_values_avx2(value, ends, out);
#endif
  std::uint64_t taken = 0;
  for (; ends; ends &= ends - 1) out[taken++] = value[__builtin_ctzll(ends)];
  return taken;
}

// The lowest `count` of the bits of x, which has more.
inline std::uint64_t lowest_bits(std::uint64_t x, std::uint64_t count) {
  std::uint64_t rest = x;
  for (; count; --count) rest &= rest - 1;
  return x ^ rest;
}

// The tokens that end in the block at base, when all of them are plain integer tokens (an optional
// '-' and one to ten digits), checked for the whole block at once from its byte classes: as many as
// there is room for (at least one); false for any other block. A last token running on past the
// block waits for the next scan.
inline __attribute__((always_inline)) bool plain_tokens(const char* base, const ByteClasses& classes,
                                                        std::uint64_t room, PlainTokens& found) {
  const std::uint64_t space = classes.space, minus = classes.minus, token = ~space;
  const std::uint64_t starts = token & ((space << 1) | 1);
  std::uint64_t ends =
      token & ((space >> 1) | (std::uint64_t(kSpaceTable.at[static_cast<unsigned char>(base[kScan])]) << 63));

  // Digits and signs only, a sign only first and never last in its token.
  if (!ends || (token & ~(classes.digit | minus)) || (minus & ~(starts & ~ends))) return false;
  std::uint64_t count = static_cast<std::uint64_t>(__builtin_popcountll(ends));
  if (count > room) {
    ends = lowest_bits(ends, room);
    count = room;
  }

  // Each token holds one run of digits, of ten at most: no eleven in a row.
  const std::uint64_t digit = classes.digit & (~std::uint64_t(0) >> __builtin_clzll(ends));
  const std::uint64_t two = digit & digit << 1, four = two & two << 2, eight = four & four << 4;
  if (eight & eight << 3) return false;

  // Adding a token's '-' to its run of bytes carries through them all.
  found = {starts, ends, token & ~(token + minus), count, 64 - static_cast<std::uint64_t>(__builtin_clzll(ends))};
  return true;
}

// The tokens that end in the block at base, when all of them are plain integer tokens in the range
// of `tokens` (plain_tokens, then tokens.values). Stores the values (at most `room`) and returns
// how many, with `next` the position just after the last one taken, where the scan goes on; 0, with
// nothing taken, for any other block. `classes` are the block's byte classes.
template <class Bytes = Fast>
inline __attribute__((always_inline)) std::uint64_t long_tokens(const char* base, const ByteClasses& classes, int* out,
                                                                std::uint64_t room,
                                                                const typename Bytes::Tokens& tokens,
                                                                std::uint64_t& next) {
  PlainTokens found;
  if (!plain_tokens(base, classes, room, found)) return 0;
  int* stored = out;
  if (!tokens.values(base, found, stored)) return 0;
  next = found.next;
  return static_cast<std::uint64_t>(stored - out);
}

// The block converters work only where this many bytes are already in the buffer, so that what they
// read is input, never stale bytes; below it, and at every refill, the caller reads one token at a
// time.
constexpr std::size_t kLookahead = 128;
static_assert(kReadsAfter <= kLookahead, "a block's converter reads only bytes already in the buffer");

// Up to `count` plain integer tokens in lo..hi into out[0..count), for as long as whole blocks of
// them lie in the buffer; returns how many. It stops before a block that holds any other token. The
// scan always starts just after white space or a token. Inlined into each twin's entry below, so
// that the twin's members inline into it.
template <class Bytes>
inline __attribute__((always_inline)) std::uint64_t read_int_blocks_by(Input& in, int* out, std::uint64_t count, int lo,
                                                                       int hi) {
  if (in.ready() < kLookahead) return 0;
  const typename Bytes::Tokens tokens(lo, hi);
  // The buffer's bytes as locals while the blocks are read (the stores of values may alias
  // anything).
  const char* const from = in.next();
  const char* const last = from + (in.ready() - kLookahead);  // the last block with its look-ahead in the buffer
  const char* base = from;
  int* at = out;
  int* const end = out + count;
  while (at < end && base <= last) {
    const ByteClasses classes = Bytes::classes(base);
    std::uint64_t next = 0;
    if (std::uint64_t taken = short_tokens<Bytes>(base, classes.space, at, end - at, lo, hi, next)) {
      at += taken;
      // Just after the last one taken: a token running on past the block, or what follows the last
      // one wanted, is read next.
      base += next + 1;
    } else if ((taken = long_tokens<Bytes>(base, classes, at, end - at, tokens, next))) {
      at += taken;
      base += next;
    } else {
      break;
    }
  }

  in.take(static_cast<std::size_t>(base - from));
  return static_cast<std::uint64_t>(at - out);
}

// read_int_blocks_by compiled for each twin's set, so that the twin's members inline into it.
template <class Bytes>
inline std::uint64_t read_int_blocks_with(Input& in, int* out, std::uint64_t count, int lo, int hi) {
  return read_int_blocks_by<Bytes>(in, out, count, lo, hi);
}
#if TASKFILE_AVX2
template <>
__attribute__((target("avx2,bmi,bmi2"))) inline std::uint64_t read_int_blocks_with<Avx2>(Input& in, int* out,
                                                                                         std::uint64_t count, int lo,
                                                                                         int hi) {
  return read_int_blocks_by<Avx2>(in, out, count, lo, hi);
}
#endif

// The bulk path through the reader's twin chosen at run time.
inline auto chosen_blocks() {
  return Twins::chosen([](auto twin) { return &read_int_blocks_with<decltype(twin)>; });
}
inline std::uint64_t read_int_blocks(Input& in, int* out, std::uint64_t count, int lo, int hi) {
  return chosen_blocks()(in, out, count, lo, hi);
}

}  // namespace taskfile
