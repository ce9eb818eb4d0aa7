// The digits of a binary word as bits, 64 bytes to a word, with the bytes that are not '0' or '1'
// found in the same pass: twins Portable (lanes of a word), Sse2 and Avx2 (chosen at run time),
// which every x86-64 build compiles. O(1) per byte, reads the 64 bytes only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../common/bytes.h"
#include "../common/twin_choice.h"

namespace window_chains {

constexpr std::size_t kGroupBytes = 64;

// The twins: each take() fills bits[i] with the low bits of the bytes from p + 64 i (bit k
// for byte k) for i below `groups` and returns the index of the first byte that is not '0' or
// '1', or `groups` * 64 when there is none; the bits from that group on are not filled.
// usable() says whether this processor runs the twin.
namespace digits {

// Declared in every build, defined where the build compiles them.
struct Sse2;
struct Avx2;

struct Portable : taskfile::PortableTwin {
  static std::size_t take(const char* p, std::size_t groups, std::uint64_t* bits) {
    using namespace taskfile;
    for (std::size_t i = 0; i < groups; ++i, p += kGroupBytes) {
      std::uint64_t low = 0, other = 0;
      for (int k = 0; k < 8; ++k) {
        std::uint64_t w = load8(p + 8 * k);
        // '0' and '1' are the bytes that leave nothing but their low bit apart from '0'.
        other |= std::uint64_t(lane_bits(~lanes_zero((w ^ (kOnes * '0')) & (kOnes * 0xFE)) & kTops)) << (8 * k);
        low |= std::uint64_t(lane_bits(w << 7 & kTops)) << (8 * k);
      }
      if (other) return i * kGroupBytes + static_cast<std::size_t>(__builtin_ctzll(other));
      bits[i] = low;
    }
    return groups * kGroupBytes;
  }
};

#if TASKFILE_SSE2
struct Sse2 : taskfile::Sse2Twin {
  static std::size_t take(const char* p, std::size_t groups, std::uint64_t* bits) {
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xFE)), zero = _mm_set1_epi8('0');
    for (std::size_t i = 0; i < groups; ++i, p += kGroupBytes) {
      std::uint64_t low = 0, digit = 0;
      for (int k = 0; k < 4; ++k) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        low |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi64(x, 7)))) << (16 * k);
        digit |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, high), zero))))
                 << (16 * k);
      }
      if (~digit) return i * kGroupBytes + static_cast<std::size_t>(__builtin_ctzll(~digit));
      bits[i] = low;
    }
    return groups * kGroupBytes;
  }
};

#endif

#if TASKFILE_AVX2
// Taken only where the processor has AVX2 (see chosen()).
struct Avx2 : taskfile::Avx2Twin {
  __attribute__((target("avx2"))) static std::uint64_t mask(__m256i lanes) {
    return std::uint64_t(static_cast<unsigned>(_mm256_movemask_epi8(lanes)));
  }

  __attribute__((target("avx2"))) static std::size_t take(const char* p, std::size_t groups, std::uint64_t* bits) {
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0xFE)), zero = _mm256_set1_epi8('0');
    for (std::size_t i = 0; i < groups; ++i, p += kGroupBytes) {
      __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      std::uint64_t digit = mask(_mm256_cmpeq_epi8(_mm256_and_si256(x0, high), zero)) |
                            mask(_mm256_cmpeq_epi8(_mm256_and_si256(x1, high), zero)) << 32;
      if (~digit) return i * kGroupBytes + static_cast<std::size_t>(__builtin_ctzll(~digit));
      bits[i] = mask(_mm256_slli_epi64(x0, 7)) | mask(_mm256_slli_epi64(x1, 7)) << 32;
    }
    return groups * kGroupBytes;
  }
};
#endif

using Twins = taskfile::TwinList<Portable, taskfile::IfSse2<Sse2>, taskfile::IfAvx2<Avx2>>;
// The twin the counter uses, chosen once.
inline auto chosen() {
  return Twins::chosen([](auto twin) { return &decltype(twin)::take; });
}

}  // namespace digits

}  // namespace window_chains
