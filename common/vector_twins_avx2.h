// The reader's byte work for AVX2: the block masks 32 bytes a step and the digits' value by byte multiply-adds, a
// third twin beside Sse2 with the same members (the scans are Sse2's), compiled for AVX2 and run only on a processor
// that has it (usable, which every twin has). TwinsIn lists every twin this build compiles.
// O(1) per byte. Checked in tests/vector_twins_test.cpp and fuzz/twins_fuzz.cpp beside the other twins, skipped where
// AVX2 is missing.
#pragma once

#include "processor.h"
#include "vector_twins.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace taskfile {

#if defined(__SSE2__)
#define AVX2_CODE __attribute__((target("avx2")))
struct Avx2 : Sse2 {
  AVX2_CODE static __m256i load32(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  AVX2_CODE static __m256i at_most(__m256i x, __m256i k) { return _mm256_cmpeq_epi8(_mm256_min_epu8(x, k), x); }
  AVX2_CODE static std::uint64_t bits(__m256i lanes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes)); }
  AVX2_CODE static __m256i spaces(__m256i x) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' ')),
                           at_most(_mm256_sub_epi8(x, _mm256_set1_epi8('\t')), _mm256_set1_epi8(4)));
  }
  AVX2_CODE static __m256i digits(__m256i x) {
    return at_most(_mm256_sub_epi8(x, _mm256_set1_epi8('0')), _mm256_set1_epi8(9));
  }

  AVX2_CODE static std::uint64_t space_mask(const char* p) {
    return bits(spaces(load32(p))) | bits(spaces(load32(p + 32))) << 32;
  }
  AVX2_CODE static void digits_and_minus(const char* p, std::uint64_t& digit, std::uint64_t& minus) {
    const __m256i sign = _mm256_set1_epi8('-');
    __m256i low = load32(p), high = load32(p + 32);
    digit = bits(digits(low)) | bits(digits(high)) << 32;
    minus = bits(_mm256_cmpeq_epi8(low, sign)) | bits(_mm256_cmpeq_epi8(high, sign)) << 32;
  }

  // As Sse2's. The bytes before those of the first half are that half moved up a byte across its two lanes (the
  // permute gives the lane below each, zero below the first), so that nothing before the block is read.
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

  // As Sse2's, the pairs in one multiply-add of bytes (SSSE3, which every AVX2 processor has).
  AVX2_CODE static std::uint64_t digits_value(const char* end, unsigned digits) {
    __m128i d = _mm_and_si128(_mm_sub_epi8(load16(end - 16), _mm_set1_epi8('0')),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + digits)));
    __m128i pairs = _mm_maddubs_epi16(d, _mm_set1_epi16(0x010A));  // 10 x earlier + later
    __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    std::uint64_t high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    std::uint64_t low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
    return high * 100000000 + low;
  }

  // Whether this processor runs the twin.
  static bool usable() { return has_avx2(); }
};
#undef AVX2_CODE

// Every twin this build compiles, as List<...> (the tests' type lists).
template <template <class...> class List>
using TwinsIn = List<Portable, Sse2, Avx2>;
#else
template <template <class...> class List>
using TwinsIn = List<Portable>;
#endif

}  // namespace taskfile
