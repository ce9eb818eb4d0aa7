// The compares of one table bucket: one bit per lane of its eight words that equal x, or that
// are above a floor (all below 2^31), in two twins with the same members: Portable (a plain
// loop, every build) and Sse2; Fast is the one the table uses. O(1). Checked in
// tests/keyed_totals_test.cpp, every twin on the same words.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bucket_lanes {

struct Portable {
  static unsigned equal(const std::uint32_t* p, std::uint32_t x) {
    unsigned mask = 0;
    for (int w = 0; w < 8; ++w) mask |= unsigned(p[w] == x) << w;
    return mask;
  }
  static unsigned above(const std::uint32_t* p, std::uint32_t floor) {
    unsigned mask = 0;
    for (int w = 0; w < 8; ++w) mask |= unsigned(p[w] > floor) << w;
    return mask;
  }
};

#if defined(__SSE2__)
// Two 4-lane compares packed to eight bytes; p is 16-byte aligned. The signed compare serves
// for above, all words being below 2^31.
struct Sse2 {
  static unsigned bits8(__m128i low, __m128i high) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128())));
  }
  static __m128i load4(const std::uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

  static unsigned equal(const std::uint32_t* p, std::uint32_t x) {
    __m128i want = _mm_set1_epi32(static_cast<int>(x));
    return bits8(_mm_cmpeq_epi32(load4(p), want), _mm_cmpeq_epi32(load4(p + 4), want));
  }
  static unsigned above(const std::uint32_t* p, std::uint32_t floor) {
    __m128i least = _mm_set1_epi32(static_cast<int>(floor));
    return bits8(_mm_cmpgt_epi32(load4(p), least), _mm_cmpgt_epi32(load4(p + 4), least));
  }
};
#endif

// The table's twin; -DPORTABLE_ONLY=ON gives it the portable one.
#if defined(__SSE2__) && !defined(TASKFILE_PORTABLE)
using Fast = Sse2;
#else
using Fast = Portable;
#endif

}  // namespace bucket_lanes
