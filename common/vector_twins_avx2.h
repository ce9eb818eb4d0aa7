// The reader's byte work for AVX2: the block masks 32 bytes a step and the tokens' values two at a
// time by byte multiply-adds, a third twin beside Sse2 with the same members (the scans are
// Sse2's), compiled for AVX2 with BMI1 and BMI2 and run only on a processor that has them (usable),
// listed in vector_twins.h's Twins. O(1) per byte.
#pragma once

#include "vector_twins.h"

namespace taskfile {

#if TASKFILE_AVX2
#define AVX2_CODE __attribute__((target("avx2,bmi,bmi2")))
struct Avx2 : Sse2, Avx2BmiTwin {
  using Avx2BmiTwin::set;
  using Avx2BmiTwin::usable;

  AVX2_CODE static __m256i load32(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  AVX2_CODE static __m256i at_most(__m256i x, __m256i k) { return _mm256_cmpeq_epi8(_mm256_min_epu8(x, k), x); }
  AVX2_CODE static std::uint64_t bits(__m256i lanes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes)); }
  // White space: the bytes that the table at their low four bits gives back (' ' at 0, '\t'..'\r'
  // at their own places, and at every other place a byte whose low four bits are not that place; 0
  // for a byte of 0x80 and above).
  AVX2_CODE static __m256i spaces(__m256i x) {
    const __m256i table =
        _mm256_setr_epi8(' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\t', '\n', '\v', '\f', '\r', ' ', ' ', ' ', ' ',
                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\t', '\n', '\v', '\f', '\r', ' ', ' ');
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, x), x);
  }
  AVX2_CODE static __m256i digits(__m256i x) {
    return at_most(_mm256_sub_epi8(x, _mm256_set1_epi8('0')), _mm256_set1_epi8(9));
  }
  AVX2_CODE static __m256i minus(__m256i x) { return _mm256_cmpeq_epi8(x, _mm256_set1_epi8('-')); }

  AVX2_CODE static ByteClasses classes(const char* p) {
    const __m256i low = load32(p), high = load32(p + 32);
    return {bits(spaces(low)) | bits(spaces(high)) << 32, bits(digits(low)) | bits(digits(high)) << 32,
            bits(minus(low)) | bits(minus(high)) << 32};
  }

  // As Sse2's. The bytes before those of the first half are that half moved up a byte across its
  // two lanes (the permute gives the lane below each, zero below the first), so that nothing before
  // the block is read.
  AVX2_CODE static std::uint64_t digits_and_pairs(const char* p, std::uint8_t value[kScan]) {
    const __m256i zero = _mm256_set1_epi8('0'), nine = _mm256_set1_epi8(9);
    std::uint64_t digit = 0;
    for (int k = 0; k < 2; ++k) {
      __m256i d = _mm256_sub_epi8(load32(p + 32 * k), zero);
      digit |= bits(at_most(d, nine)) << (32 * k);
      __m256i before = k == 0 ? _mm256_alignr_epi8(d, _mm256_permute2x128_si256(d, d, 0x08), 15)
                              : _mm256_sub_epi8(load32(p + 31), zero);
      __m256i tens = _mm256_and_si256(before, at_most(before, nine));
      tens = _mm256_add_epi8(_mm256_slli_epi16(tens, 3), _mm256_slli_epi16(tens, 1));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(value + 32 * k), _mm256_add_epi8(d, tens));
    }
    return digit;
  }

  // Two tokens at once, one in each 128-bit half, each given by its last byte, how many bytes up to
  // it may be kept (the token's and any white space before it, 1 to 64) and its sign (`negative`: 1
  // for a negative token, else 0): the 16 bytes that end with the token, those before what is kept
  // dropped and the others less '0' by one saturating subtraction (white space and a sign become
  // 0), joined as in Sse2's digits_value by multiply-adds whose first weights carry the sign. Each
  // token's value comes out as both 64-bit lanes of its half. Rows: 16 bytes that drop, then 64
  // that take '0' off; the weights 10 and 1 (the earlier digit first), then -10 and -1.
  alignas(32) static constexpr unsigned char kRows[112] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '0', '0', '0',
      '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0', '0', '0',
      '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0', '0', '0',
      '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0', '0', '0',
      '0',  '0',  '0',  '0',  10,   1,    10,   1,    10,   1,    10,   1,    10,   1,    10,   1,    10,  1,   10,
      1,    0xF6, 0xFF, 0xF6, 0xFF, 0xF6, 0xFF, 0xF6, 0xFF, 0xF6, 0xFF, 0xF6, 0xFF, 0xF6, 0xFF, 0xF6, 0xFF};
  static constexpr std::size_t kWeights = 80;
  AVX2_CODE static __m256i two_halves(const void* low, const void* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
  }
  AVX2_CODE static __m256i two_tokens(const char* last0, std::uint64_t kept0, std::uint64_t negative0,
                                      const char* last1, std::uint64_t kept1, std::uint64_t negative1) {
    __m256i d = _mm256_subs_epu8(two_halves(last0 - 15, last1 - 15), two_halves(kRows + kept0, kRows + kept1));
    __m256i pairs =
        _mm256_maddubs_epi16(d, two_halves(kRows + kWeights + 16 * negative0, kRows + kWeights + 16 * negative1));
    __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));  // 100 x earlier + later
    // The fours' low 16 bits (each fits) as words 0, 1 and 4, 5 of each half, so that the eights
    // are its 32-bit lanes 0 and 2, which the 64-bit multiply takes: 10^8 x the earlier, 1 x the
    // later.
    const __m256i spread = _mm256_setr_epi8(0, 1, 4, 5, -1, -1, -1, -1, 8, 9, 12, 13, -1, -1, -1, -1, 0, 1, 4, 5, -1,
                                            -1, -1, -1, 8, 9, 12, 13, -1, -1, -1, -1);
    __m256i eights = _mm256_madd_epi16(_mm256_shuffle_epi8(fours, spread), _mm256_set1_epi32(0x00012710));
    __m256i parts = _mm256_mul_epi32(eights, _mm256_setr_epi64x(100000000, 1, 100000000, 1));
    return _mm256_add_epi64(parts, _mm256_shuffle_epi32(parts, 0x4E));
  }

  // As TokensOneByOne's, two tokens at a time (for an odd count the first two are the first twice),
  // each kept from the end of the one before (white space between them becomes 0), so that their
  // starts are not needed; their range is checked in the vector lanes: v is within lo..hi just when
  // v - lo, unsigned, is at most hi - lo, which signed lanes compare with both top bits flipped.
  class Tokens {
   public:
    AVX2_CODE Tokens(int lo, int hi)
        : shift_(_mm256_set1_epi64x(static_cast<std::int64_t>(kTop - static_cast<std::uint64_t>(std::int64_t(lo))))),
          width_(
              _mm256_set1_epi64x(static_cast<std::int64_t>(static_cast<std::uint64_t>(std::int64_t(hi) - lo) ^ kTop))) {
    }

    AVX2_CODE bool values(const char* base, const PlainTokens& found, int*& out) const {
      std::uint64_t ends = found.ends;
      const std::uint64_t negative = found.negative;
      // For an odd count, the second of the first two is the first again (all ones, odd, negated).
      const std::uint64_t odd = 0 - (found.count & 1);
      std::uint64_t end0 = static_cast<std::uint64_t>(__builtin_ctzll(ends));
      std::uint64_t second = (ends & (ends - 1)) | (ends & odd);
      std::uint64_t end1 = static_cast<std::uint64_t>(__builtin_ctzll(second));
      ends = second & (second - 1);
      __m256i v = two_tokens(base + end0, end0 + 1, negative >> end0 & 1, base + end1, end1 - (end0 | odd),
                             negative >> end1 & 1);
      __m256i outside = beyond(v);
      out[0] = _mm256_cvtsi256_si32(v);
      out[1 + odd] = _mm_cvtsi128_si32(_mm256_extracti128_si256(v, 1));
      out += 2 + odd;
      for (std::uint64_t before = end1; ends; out += 2) {
        end0 = static_cast<std::uint64_t>(__builtin_ctzll(ends));
        ends &= ends - 1;
        end1 = static_cast<std::uint64_t>(__builtin_ctzll(ends));
        ends &= ends - 1;
        v = two_tokens(base + end0, end0 - before, negative >> end0 & 1, base + end1, end1 - end0,
                       negative >> end1 & 1);
        before = end1;
        outside = _mm256_or_si256(outside, beyond(v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                                                              v, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4))));
      }
      return _mm256_testz_si256(outside, outside);
    }

   private:
    static constexpr std::uint64_t kTop = std::uint64_t(1) << 63;
    AVX2_CODE __m256i beyond(__m256i v) const { return _mm256_cmpgt_epi64(_mm256_add_epi64(v, shift_), width_); }
    __m256i shift_, width_;
  };
};
#undef AVX2_CODE
#endif

}  // namespace taskfile
