// The product modulo 1000000007 of many factors, each given as three small numbers, in 32
// lanes side by side, each lane a Montgomery product (one reduction per factor, no division):
// twins Portable, Sse2 and Avx2 (chosen at run time), and Avx512 beside them, which every x86-64
// build compiles. O(1) per factor. Checked in tests/window_chains_test.cpp: every twin on the same terms, and %.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "../common/processor.h"
#include "../common/twin_choice.h"

namespace window_chains {

// Each lane holds x * 2^(-32 * t) modulo MOD after t factors whose product is x, each below
// 2^32; lanes_value undoes the powers of two.
constexpr std::size_t kLanes = 32;  // enough chains of multiplies to keep the multipliers busy
constexpr std::uint32_t kModulus = 1000000007u;

// -MOD^-1 modulo 2^32, by Newton's steps (each doubles the bits that are right).
constexpr std::uint32_t negated_inverse() {
  std::uint32_t x = 1;
  for (int i = 0; i < 5; ++i) x *= 2u - kModulus * x;
  return 0u - x;
}
constexpr std::uint32_t kNegInverse = negated_inverse();
static_assert(kModulus * kNegInverse == 0xFFFFFFFFu, "-MOD * MOD^-1 is -1 modulo 2^32");
constexpr std::uint64_t kTwoTo32 = (std::uint64_t(1) << 32) % kModulus;
constexpr std::uint64_t kTwoTo64 = kTwoTo32 * kTwoTo32 % kModulus;  // below 2^32, a factor a step takes

// A term stands for the factor (1 + k * mm) * inner, k in bits 32..63, inner in bits 16..31,
// mm in bits 0..15, and k * mm + 1 below 2^32 and the factor too: the counter writes its
// counts into a term as they stand, and leaves the multiplies to the lanes.
inline std::uint64_t term_factor(std::uint64_t term) {
  return ((term >> 32) * (term & 0xFFFF) + 1) * (term >> 16 & 0xFFFF);
}

// The term of a factor below MOD.
inline std::uint64_t term_of(std::uint64_t factor) {
  return factor == 0 ? 1 : (factor - 1) << 32 | std::uint64_t(1) << 16 | 1;
}

struct Lanes {
  std::uint64_t lane[kLanes];
  std::uint64_t steps = 0;  // factors taken by each lane
  Lanes() {
    for (std::uint64_t& x : lane) x = 1;
  }
};

// acc * f * 2^-32 modulo MOD for acc < MOD and f < 2^32: acc * f + m * MOD < 2^63 is a
// multiple of 2^32, and the quotient is below 2 * MOD, so one subtraction brings it below MOD.
inline std::uint64_t montgomery(std::uint64_t acc, std::uint64_t f) {
  std::uint64_t t = acc * f;
  std::uint32_t m = static_cast<std::uint32_t>(t) * kNegInverse;
  std::uint64_t u = (t + static_cast<std::uint64_t>(m) * kModulus) >> 32;
  return u >= kModulus ? u - kModulus : u;
}

// The twins: each take() gives term i of a run to lane i mod kLanes, count a multiple of
// kLanes; usable() says whether this processor runs the twin.
namespace product {

// Declared in every build, defined where SSE2 is the baseline.
struct Sse2;
struct Avx2;

struct Portable {
  static bool usable() { return true; }

  static void take(Lanes& lanes, const std::uint64_t* term, std::size_t count) {
    for (std::size_t i = 0; i < count; i += kLanes)
      for (std::size_t k = 0; k < kLanes; ++k) lanes.lane[k] = montgomery(lanes.lane[k], term_factor(term[i + k]));
    lanes.steps += count / kLanes;
  }
};

#if defined(__SSE2__)
// Two lanes to a register, sixteen registers side by side.
struct Sse2 {
  static bool usable() { return true; }

  static __m128i factor(__m128i term) {
    const __m128i low16 = _mm_set1_epi64x(0xFFFF), one = _mm_set1_epi64x(1);
    __m128i chain = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(term, 32), _mm_and_si128(term, low16)), one);
    return _mm_mul_epu32(chain, _mm_and_si128(_mm_srli_epi64(term, 16), low16));
  }

  static __m128i step(__m128i acc, __m128i f) {
    const __m128i modulus = _mm_set1_epi64x(kModulus), inverse = _mm_set1_epi64x(kNegInverse);
    __m128i t = _mm_mul_epu32(acc, f);
    __m128i u = _mm_srli_epi64(_mm_add_epi64(t, _mm_mul_epu32(_mm_mul_epu32(t, inverse), modulus)), 32);
    // u < 2^31: a signed comparison of the low halves tells whether MOD comes off.
    return _mm_sub_epi32(u, _mm_andnot_si128(_mm_cmpgt_epi32(modulus, u), modulus));
  }

  static void take(Lanes& lanes, const std::uint64_t* term, std::size_t count) {
    constexpr int kRegisters = kLanes / 2;
    __m128i acc[kRegisters];
    for (int r = 0; r < kRegisters; ++r) acc[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.lane + 2 * r));
    for (std::size_t i = 0; i < count; i += kLanes)
      for (int r = 0; r < kRegisters; ++r)
        acc[r] = step(acc[r], factor(_mm_loadu_si128(reinterpret_cast<const __m128i*>(term + i + 2 * r))));
    for (int r = 0; r < kRegisters; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.lane + 2 * r), acc[r]);
    lanes.steps += count / kLanes;
  }
};

// Four lanes to a register, eight registers; taken only where the processor has AVX2 (see
// chosen()).
struct Avx2 {
  static bool usable() { return taskfile::has_avx2(); }

  // inner by one byte shuffle (bytes 2 and 3 of each lane to its bottom, zeros above), where
  // a shift and a mask would take two steps.
  __attribute__((target("avx2"))) static __m256i factor(__m256i term) {
    const __m256i low16 = _mm256_set1_epi64x(0xFFFF), one = _mm256_set1_epi64x(1);
    const __m256i inner_bytes = _mm256_set_epi8(-1, -1, -1, -1, -1, -1, 11, 10, -1, -1, -1, -1, -1, -1, 3, 2, -1, -1,
                                                -1, -1, -1, -1, 11, 10, -1, -1, -1, -1, -1, -1, 3, 2);
    __m256i chain = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(term, 32), _mm256_and_si256(term, low16)), one);
    return _mm256_mul_epu32(chain, _mm256_shuffle_epi8(term, inner_bytes));
  }

  __attribute__((target("avx2"))) static __m256i step(__m256i acc, __m256i f) {
    const __m256i modulus = _mm256_set1_epi64x(kModulus), inverse = _mm256_set1_epi64x(kNegInverse);
    __m256i t = _mm256_mul_epu32(acc, f);
    __m256i u = _mm256_srli_epi64(_mm256_add_epi64(t, _mm256_mul_epu32(_mm256_mul_epu32(t, inverse), modulus)), 32);
    return _mm256_min_epu32(u, _mm256_sub_epi32(u, modulus));  // u - MOD wraps above u when u < MOD
  }

  __attribute__((target("avx2"))) static void take(Lanes& lanes, const std::uint64_t* term, std::size_t count) {
    constexpr int kRegisters = kLanes / 4;
    __m256i acc[kRegisters];
    for (int r = 0; r < kRegisters; ++r)
      acc[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.lane + 4 * r));
    for (std::size_t i = 0; i < count; i += kLanes)
      for (int r = 0; r < kRegisters; ++r)
        acc[r] = step(acc[r], factor(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(term + i + 4 * r))));
    for (int r = 0; r < kRegisters; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.lane + 4 * r), acc[r]);
    lanes.steps += count / kLanes;
  }
};

// Eight lanes to a register, four registers, and as many again for a second row of terms at a
// time, multiplied from 1, so that twice as many multiplies are under way (with four chains
// alone the multiplies' latency binds). Each lane then takes its second product and 2^64 mod
// MOD: every step takes off 2^32, and the second products hold none of the lanes' own, so the
// lanes end as the portable twin's. Taken only where the processor has AVX-512F.
struct Avx512 {
  // The masked forms with every lane on: the plain ones leave GCC 12 warning of an undefined
  // operand in its own header.
  static constexpr __mmask8 kAll = 0xFF;
  static constexpr __mmask16 kAll32 = 0xFFFF;

  static bool usable() {
#if defined(TASKFILE_AVX2) && defined(CPU_FEATURE_ACTIVE)
    static const bool has = CPU_FEATURE_ACTIVE(AVX512F);
#elif defined(TASKFILE_AVX2)
    static const bool has = __builtin_cpu_supports("avx512f");
#else
    static const bool has = false;
#endif
    return has;
  }

  __attribute__((target("avx512f"))) static __m512i factor(__m512i term) {
    const __m512i low16 = _mm512_set1_epi64(0xFFFF), one = _mm512_set1_epi64(1);
    __m512i chain = _mm512_add_epi64(
        _mm512_maskz_mul_epu32(kAll, _mm512_maskz_srli_epi64(kAll, term, 32), _mm512_and_si512(term, low16)), one);
    return _mm512_maskz_mul_epu32(kAll, chain, _mm512_and_si512(_mm512_maskz_srli_epi64(kAll, term, 16), low16));
  }

  __attribute__((target("avx512f"))) static __m512i step(__m512i acc, __m512i f) {
    const __m512i modulus = _mm512_set1_epi64(kModulus), inverse = _mm512_set1_epi64(kNegInverse);
    __m512i t = _mm512_maskz_mul_epu32(kAll, acc, f);
    __m512i u = _mm512_maskz_srli_epi64(
        kAll, _mm512_add_epi64(t, _mm512_maskz_mul_epu32(kAll, _mm512_maskz_mul_epu32(kAll, t, inverse), modulus)), 32);
    return _mm512_maskz_min_epu32(kAll32, u, _mm512_sub_epi32(u, modulus));  // u - MOD wraps above u when u < MOD
  }

  __attribute__((target("avx512f"))) static void take(Lanes& lanes, const std::uint64_t* term, std::size_t count) {
    constexpr int kRegisters = kLanes / 8;
    __m512i acc[kRegisters], more[kRegisters];
    for (int r = 0; r < kRegisters; ++r)
      acc[r] = _mm512_loadu_si512(lanes.lane + 8 * r), more[r] = _mm512_set1_epi64(1);
    std::size_t i = 0;
    for (; i + 2 * kLanes <= count; i += 2 * kLanes)
      for (int r = 0; r < kRegisters; ++r) {
        acc[r] = step(acc[r], factor(_mm512_loadu_si512(term + i + 8 * r)));
        more[r] = step(more[r], factor(_mm512_loadu_si512(term + i + kLanes + 8 * r)));
      }
    if (i < count)
      for (int r = 0; r < kRegisters; ++r) acc[r] = step(acc[r], factor(_mm512_loadu_si512(term + i + 8 * r)));
    const __m512i square = _mm512_set1_epi64(kTwoTo64);
    for (int r = 0; r < kRegisters; ++r) _mm512_storeu_si512(lanes.lane + 8 * r, step(step(acc[r], more[r]), square));
    lanes.steps += count / kLanes;
  }
};
#endif

using Twins = taskfile::TwinChoice<Portable, Sse2, Avx2>;

// Every twin this build compiles, as List<...> (the tests' type lists).
template <template <class...> class List>
using TwinsIn = Twins::In<List>;

// The twin the counter uses, chosen once.
inline auto chosen() { return Twins::chosen(); }

}  // namespace product

// The product of every factor the lanes took: theirs, times 2^(32 * steps) for each lane.
template <class Reduce>
std::uint64_t lanes_value(const Lanes& lanes, Reduce reduce) {
  std::uint64_t product = 1;
  for (std::uint64_t x : lanes.lane) product = reduce(product * x);
  std::uint64_t power = 1, base = reduce(std::uint64_t(1) << 32);
  for (std::uint64_t e = lanes.steps * kLanes; e > 0; e >>= 1) {
    if (e & 1) power = reduce(power * base);
    base = reduce(base * base);
  }
  return reduce(product * power);
}

}  // namespace window_chains
