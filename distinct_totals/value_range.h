// The least and the greatest of count >= 1 values, in three twins with the same members (of, and
// usable: whether this processor runs it): Portable (a plain loop, every build), Sse2 (four lanes)
// and Avx2 (eight lanes, compiled for AVX2 and run only on a processor that has it); range_of takes
// the one chosen once at run time. O(count).
#pragma once

#include <cstdint>
#include <cstring>

#include "../common/twin_choice.h"

namespace value_range {

struct Sse2;
struct Avx2;

struct Portable : taskfile::PortableTwin {
  // lo and hi widened to take in values[0..count).
  static void widen(const int* values, std::uint64_t count, int& lo, int& hi) {
    for (std::uint64_t i = 0; i < count; ++i) {
      lo = values[i] < lo ? values[i] : lo;
      hi = values[i] > hi ? values[i] : hi;
    }
  }
  static void of(const int* values, std::uint64_t count, int& lo, int& hi) {
    lo = hi = values[0];
    widen(values + 1, count - 1, lo, hi);
  }
  // The lanes of the vector twins' registers of least and greatest, then the values after their
  // last whole step.
  template <class Register, int kRegisters>
  static void gather(const Register (&least)[kRegisters], const Register (&most)[kRegisters], const int* rest,
                     std::uint64_t count, int& lo, int& hi) {
    constexpr int kLanes = kRegisters * static_cast<int>(sizeof(Register) / sizeof(int));
    int low[kLanes], high[kLanes];
    std::memcpy(low, least, sizeof low);
    std::memcpy(high, most, sizeof high);
    lo = low[0];
    hi = high[0];
    widen(low, kLanes, lo, hi);
    widen(high, kLanes, lo, hi);
    widen(rest, count, lo, hi);
  }
};

#if TASKFILE_SSE2
// Four registers of four lanes, 16 values a step, so that one step's compares do not wait for the
// last; min and max by compare and select, as SSE2 has no 32-bit min.
struct Sse2 : taskfile::Sse2Twin {
  static __m128i load(const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static __m128i pick(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  static void of(const int* values, std::uint64_t count, int& lo, int& hi) {
    const std::uint64_t whole = count / 16 * 16;
    if (whole == 0) return Portable::of(values, count, lo, hi);
    __m128i least[4], most[4];
    for (int k = 0; k < 4; ++k) least[k] = most[k] = load(values + 4 * k);
    for (std::uint64_t i = 16; i < whole; i += 16)
      for (int k = 0; k < 4; ++k) {
        __m128i x = load(values + i + 4 * k);
        least[k] = pick(_mm_cmplt_epi32(x, least[k]), x, least[k]);
        most[k] = pick(_mm_cmpgt_epi32(x, most[k]), x, most[k]);
      }
    Portable::gather(least, most, values + whole, count - whole, lo, hi);
  }
};
#endif

#if TASKFILE_AVX2
// Four registers of eight lanes, 32 values a step.
struct Avx2 : taskfile::Avx2Twin {
  __attribute__((target("avx2"))) static __m256i load(const int* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  __attribute__((target("avx2"))) static void of(const int* values, std::uint64_t count, int& lo, int& hi) {
    const std::uint64_t whole = count / 32 * 32;
    if (whole == 0) return Portable::of(values, count, lo, hi);
    __m256i least[4], most[4];
    for (int k = 0; k < 4; ++k) least[k] = most[k] = load(values + 8 * k);
    for (std::uint64_t i = 32; i < whole; i += 32)
      for (int k = 0; k < 4; ++k) {
        __m256i x = load(values + i + 8 * k);
        least[k] = _mm256_min_epi32(least[k], x);
        most[k] = _mm256_max_epi32(most[k], x);
      }
    Portable::gather(least, most, values + whole, count - whole, lo, hi);
  }
};
#endif

using Twins = taskfile::TwinList<Portable, taskfile::IfSse2<Sse2>, taskfile::IfAvx2<Avx2>>;
// The twin the counter uses, chosen once.
inline auto chosen() {
  return Twins::chosen([](auto twin) { return &decltype(twin)::of; });
}

inline void range_of(const int* values, std::uint64_t count, int& lo, int& hi) { chosen()(values, count, lo, hi); }

}  // namespace value_range
