// The byte work of the reader as pure functions over bytes (block classes, digit and token values,
// scans) in twins with the same members: Sse2, and Portable (lanes of a word), which every build
// compiles; Fast is the one the programs use, and vector_twins_avx2.h adds Avx2 to the list. O(1)
// per byte.
#pragma once

#include "bytes.h"
#include "twin_choice.h"

namespace taskfile {

// A block of the bulk integer path (int_token.h) is kScan bytes; its byte after it says whether its
// last token runs on, and converting a token reads the 16 bytes that end with it, up to
// kReadsBefore before the block. The stream buffer has room for both.
constexpr std::size_t kScan = 64;
constexpr std::size_t kReadsBefore = 15;
constexpr std::size_t kReadsAfter = kScan + 1;

// Bit k of each set where byte k of a block is white space, a digit, a '-'.
struct ByteClasses {
  std::uint64_t space, digit, minus;
};

// Where the plain integer tokens (an optional '-' and 1 to 10 digits) of a block are, as
// plain_tokens (int_token.h) finds them: every other byte before the last of them is white space.
// `starts` may have more bits after the last of `ends`: the tokens beyond the room, and one running
// on past the block.
struct PlainTokens {
  std::uint64_t starts, ends;  // a bit for each token's first and last byte
  std::uint64_t negative;      // a bit for each byte of a negative token
  std::uint64_t count;         // how many: the bits of `ends`, at least one
  std::uint64_t next;          // the position just after the last token: white space, or a token running on
};

// The values of the tokens of a block, for one range lo..hi, one token at a time by
// Twin::digits_value: every twin's Tokens does what values() here says.
template <class Twin>
class TokensOneByOne {
 public:
  TokensOneByOne(int lo, int hi) : lo_(lo), hi_(hi) {}

  // The values of the tokens of the block at base that `found` gives, stored as their low 32 bits
  // in out[0..) in order; whether all of them lie within lo..hi; out ends just after them.
  bool values(const char* base, const PlainTokens& found, int*& out) const {
    std::uint64_t starts = found.starts, ends = found.ends;
    bool inside = true;
    for (; ends; starts &= starts - 1, ends &= ends - 1) {
      unsigned start = static_cast<unsigned>(__builtin_ctzll(starts)),
               end = static_cast<unsigned>(__builtin_ctzll(ends));
      unsigned sign = static_cast<unsigned>(found.negative >> start & 1);
      std::int64_t magnitude = static_cast<std::int64_t>(Twin::digits_value(base + end + 1, end + 1 - start - sign));
      std::int64_t value = sign ? -magnitude : magnitude;
      inside &= value >= lo_ && value <= hi_;
      *out++ = static_cast<int>(static_cast<std::uint32_t>(value));
    }
    return inside;
  }

 private:
  int lo_, hi_;
};

// Declared in every build, defined where the build compiles them (Avx2 in vector_twins_avx2.h).
struct Sse2;
struct Avx2;

struct Portable : PortableTwin {
  template <class Lanes>
  static std::uint64_t mask64(const char* p, Lanes&& lanes) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 8; ++k) mask |= std::uint64_t(lane_bits(lanes(load8(p + 8 * k)))) << (8 * k);
    return mask;
  }

  static std::uint64_t digit_mask(const char* p) {
    return mask64(p, [](std::uint64_t w) { return lanes_within(w, '0', '9'); });
  }

  static ByteClasses classes(const char* p) {
    return {mask64(p, lanes_space), digit_mask(p),
            mask64(p, [](std::uint64_t w) { return lanes_zero(w ^ (kOnes * '-')); })};
  }

  // With d[k] = p[k] - '0' (mod 256): value[k] = d[k] + 10 * d[k - 1] (mod 256) where p[k - 1] is a
  // digit, else d[k]; at k = 0 always d[0]. Returns the digits of the 64 bytes.
  static std::uint64_t digits_and_pairs(const char* p, std::uint8_t value[kScan]) {
    std::uint64_t digit = digit_mask(p);
    for (std::size_t k = 0; k < kScan; ++k) {
      unsigned before = k > 0 && (digit >> (k - 1) & 1) ? static_cast<unsigned char>(p[k - 1]) - '0' : 0;
      value[k] = static_cast<std::uint8_t>(static_cast<unsigned char>(p[k]) - '0' + 10 * before);
    }
    return digit;
  }

  // The number written by the `digits` (1 to 10) digits that end just before `end`.
  static std::uint64_t digits_value(const char* end, unsigned digits) {
    std::uint64_t value = 0;
    for (const char* p = end - digits; p < end; ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
    return value;
  }

  using Tokens = TokensOneByOne<Portable>;

  // The index of the first byte of `bytes` outside lo..hi (lo <= hi < 0x80), or npos.
  static std::size_t first_outside(std::string_view bytes, char lo, char hi) {
    const unsigned char low = static_cast<unsigned char>(lo), high = static_cast<unsigned char>(hi);
    std::size_t i = 0;
    while (i + 8 <= bytes.size() && lanes_within(load8(bytes.data() + i), low, high) == kTops) i += 8;
    for (; i < bytes.size(); ++i)
      if (static_cast<unsigned char>(bytes[i]) < low || static_cast<unsigned char>(bytes[i]) > high) return i;
    return std::string_view::npos;
  }

  // Where a word that goes on at p ends: the first white space before `end`, else `end`.
  static const char* word_end(const char* p, const char* end) {
    while (end - p >= 8 && lanes_space(load8(p)) == 0) p += 8;
    while (p < end && !is_space(*p)) ++p;
    return p;
  }
};

#if TASKFILE_SSE2
// Sixteen bytes a step (every x86-64 processor has SSE2); tails go to Portable.
struct Sse2 : Sse2Twin {
  static __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

  // Lanes of x that are at most k, unsigned.
  static __m128i at_most(__m128i x, __m128i k) { return _mm_cmpeq_epi8(_mm_min_epu8(x, k), x); }
  static unsigned bits(__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); }
  template <class Test>
  static std::uint64_t mask64(const char* p, Test&& test) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) mask |= std::uint64_t(bits(test(load16(p + 16 * k)))) << (16 * k);
    return mask;
  }

  // '\t'..'\r' are the bytes whose distance from '\t', unsigned, is at most 4.
  static __m128i spaces(__m128i x) {
    return _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                        at_most(_mm_sub_epi8(x, _mm_set1_epi8('\t')), _mm_set1_epi8(4)));
  }

  static ByteClasses classes(const char* p) {
    return {mask64(p, spaces),
            mask64(p, [](__m128i x) { return at_most(_mm_sub_epi8(x, _mm_set1_epi8('0')), _mm_set1_epi8(9)); }),
            mask64(p, [](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('-')); })};
  }

  static std::uint64_t digits_and_pairs(const char* p, std::uint8_t value[kScan]) {
    std::uint64_t digit = 0;
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    for (int k = 0; k < 4; ++k) {
      __m128i d = _mm_sub_epi8(load16(p + 16 * k), zero);
      digit |= std::uint64_t(bits(at_most(d, nine))) << (16 * k);
      // The byte before each; before the block's first, a zero.
      __m128i before = k == 0 ? _mm_slli_si128(d, 1) : _mm_sub_epi8(load16(p + 16 * k - 1), zero);
      __m128i tens = _mm_and_si128(before, at_most(before, nine));
      // Times ten by 16-bit shifts: a byte of at most 9 shifted by 3 cannot reach the next.
      tens = _mm_add_epi8(_mm_slli_epi16(tens, 3), _mm_slli_epi16(tens, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(value + 16 * k), _mm_add_epi8(d, tens));
    }
    return digit;
  }

  // The digits are loaded as the 16 bytes that end at `end`, those before them masked to 0, and
  // joined by multiply-adds: pairs, fours, eights. 16 zero bytes, then 16 of all ones: the 16 from
  // kKeep + digits keep the last `digits`.
  alignas(16) static constexpr unsigned char kKeep[32] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static std::uint64_t digits_value(const char* end, unsigned digits) {
    __m128i d = _mm_and_si128(_mm_sub_epi8(load16(end - 16), _mm_set1_epi8('0')),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + digits)));
    // Lowest address first, so the earlier digit of each pair is the low byte of its lane.
    __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                  _mm_srli_epi16(d, 8));
    __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100 x earlier + later
    __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));  // 10000 x, + 1 x
    std::uint64_t high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    std::uint64_t low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    return high * 100000000 + low;
  }

  using Tokens = TokensOneByOne<Sse2>;

  // The index of the first of the `size` bytes from p whose lane stop(x) makes nonzero, sought 64
  // bytes a step (one branch for the four loads), the step that has one gone through again by 16;
  // where none has, the index of the last few bytes (under 16), which Portable goes through.
  template <class Stop>
  static std::size_t before_stop(const char* p, std::size_t size, Stop stop) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
      __m128i any = _mm_or_si128(_mm_or_si128(stop(load16(p + i)), stop(load16(p + i + 16))),
                                 _mm_or_si128(stop(load16(p + i + 32)), stop(load16(p + i + 48))));
      if (bits(_mm_cmpeq_epi8(any, zero)) != 0xFFFF) break;
    }
    for (; i + 16 <= size; i += 16)
      if (unsigned hit = ~bits(_mm_cmpeq_epi8(stop(load16(p + i)), zero)) & 0xFFFF)
        return i + static_cast<std::size_t>(__builtin_ctz(hit));
    return i;
  }

  // A byte's excess over the width, saturated, is zero just when it is inside.
  static std::size_t first_outside(std::string_view bytes, char lo, char hi) {
    const __m128i from = _mm_set1_epi8(lo), width = _mm_set1_epi8(static_cast<char>(hi - lo));
    const std::size_t i =
        before_stop(bytes.data(), bytes.size(), [&](__m128i x) { return _mm_subs_epu8(_mm_sub_epi8(x, from), width); });
    std::size_t rest = Portable::first_outside(bytes.substr(i), lo, hi);
    return rest == std::string_view::npos ? rest : i + rest;
  }

  static const char* word_end(const char* p, const char* end) {
    return Portable::word_end(
        p + before_stop(p, static_cast<std::size_t>(end - p), [](__m128i x) { return spaces(x); }), end);
  }
};
#endif

// The reader's one list of twins; Fast is Sse2 where it is compiled, unless -DTWIN=portable asks
// for Portable.
using Twins = TwinList<Portable, IfSse2<Sse2>, IfAvx2<Avx2>>;
using Fast = Twins::Fast;

inline std::size_t first_outside(std::string_view bytes, char lo, char hi) {
  return Fast::first_outside(bytes, lo, hi);
}

}  // namespace taskfile
