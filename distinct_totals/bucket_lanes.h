// The compares of one table bucket: one bit per lane of its eight words that equal x, or that are
// above a floor (all below 2^31), in twins with the same members: Portable (a loop, every build),
// Sse2, Avx2; Fast is the hash table's, the count by parts takes the twin chosen at run time.
#pragma once

#include <cstdint>

#include "../common/twin_choice.h"

namespace bucket_lanes {

struct Sse2;
struct Avx2;

struct Portable : taskfile::PortableTwin {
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

#if TASKFILE_SSE2
// Two 4-lane compares packed to eight bytes; p is 16-byte aligned. The signed compare serves
// for above, all words being below 2^31.
struct Sse2 : taskfile::Sse2Twin {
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

#if TASKFILE_AVX2
// One compare of all eight lanes each.
#define AVX2_CODE __attribute__((target("avx2")))
struct Avx2 : taskfile::Avx2Twin {
  AVX2_CODE static __m256i load8(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  AVX2_CODE static unsigned bits8(__m256i lanes) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
  }
  AVX2_CODE static unsigned equal(const std::uint32_t* p, std::uint32_t x) {
    return bits8(_mm256_cmpeq_epi32(load8(p), _mm256_set1_epi32(static_cast<int>(x))));
  }
  AVX2_CODE static unsigned above(const std::uint32_t* p, std::uint32_t floor) {
    return bits8(_mm256_cmpgt_epi32(load8(p), _mm256_set1_epi32(static_cast<int>(floor))));
  }
};
#undef AVX2_CODE
#endif

using Twins = taskfile::TwinList<Portable, taskfile::IfSse2<Sse2>, taskfile::IfAvx2<Avx2>>;
// The table's twin; -DTWIN=portable gives it the portable one.
using Fast = Twins::Fast;

}  // namespace bucket_lanes
