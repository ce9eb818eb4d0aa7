// The product modulo 1000000007 of many factors, each given as three small numbers, in 32 lanes
// side by side, each lane a Montgomery product (one reduction per factor, no division): twins
// Portable, Sse2 and Avx2 (chosen at run time), which every x86-64 build compiles. O(1) per factor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../common/twin_choice.h"

namespace window_chains {

// Each lane holds x * 2^(-32 * t) modulo MOD after t factors whose product is x, each below
// 2^32; lanes_value undoes the powers of two.
constexpr std::size_t kLanes = 32;  // enough chains of multiplies to keep the multipliers busy
constexpr int MOD = 1000000007;

// -MOD^-1 modulo 2^32, by Newton's steps (each doubles the bits that are right).
constexpr std::uint32_t negated_inverse() {
  std::uint32_t x = 1;
  for (int i = 0; i < 5; ++i) x *= 2u - MOD * x;
  return 0u - x;
}
constexpr std::uint32_t kNegInverse = negated_inverse();
static_assert(MOD * kNegInverse == 0xFFFFFFFFu, "-MOD * MOD^-1 is -1 modulo 2^32");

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
  std::uint64_t u = (t + static_cast<std::uint64_t>(m) * MOD) >> 32;
  return u >= MOD ? u - MOD : u;
}

// The twins: each take() gives term i of a run to lane i mod kLanes, count a multiple of
// kLanes; usable() says whether this processor runs the twin.
namespace product {

// Declared in every build, defined where the build compiles them.
struct Sse2;
struct Avx2;

struct Portable : taskfile::PortableTwin {
  static void take(Lanes& lanes, const std::uint64_t* term, std::size_t count) {
    for (std::size_t i = 0; i < count; i += kLanes)
      for (std::size_t k = 0; k < kLanes; ++k) lanes.lane[k] = montgomery(lanes.lane[k], term_factor(term[i + k]));
    lanes.steps += count / kLanes;
  }
};

#if TASKFILE_SSE2
// Two lanes to a register, sixteen registers side by side.
struct Sse2 : taskfile::Sse2Twin {
  static __m128i factor(__m128i term) {
    const __m128i low16 = _mm_set1_epi64x(0xFFFF), one = _mm_set1_epi64x(1);
    __m128i chain = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(term, 32), _mm_and_si128(term, low16)), one);
    return _mm_mul_epu32(chain, _mm_and_si128(_mm_srli_epi64(term, 16), low16));
  }

  static __m128i step(__m128i acc, __m128i f) {
    const __m128i modulus = _mm_set1_epi64x(MOD), inverse = _mm_set1_epi64x(kNegInverse);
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

#endif

#if TASKFILE_AVX2
// Four lanes to a register, eight registers; taken only where the processor has AVX2 (see
// chosen()).
struct Avx2 : taskfile::Avx2Twin {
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
    const __m256i modulus = _mm256_set1_epi64x(MOD), inverse = _mm256_set1_epi64x(kNegInverse);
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
#endif

using Twins = taskfile::TwinList<Portable, taskfile::IfSse2<Sse2>, taskfile::IfAvx2<Avx2>>;
// The twin the counter uses, chosen once.
inline auto chosen() {
  return Twins::chosen([](auto twin) { return &decltype(twin)::take; });
}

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
