// The scan with which both cycle programs meet their texts: the first position where the second
// text's byte is not the target a table expects opposite the first text's letter. Twins: Avx2 (32
// bytes a step, the table as byte shuffles), chosen at run time, and Portable, in every build. O(1)
// per byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../common/twin_choice.h"

namespace cycle {

// A byte of the second text as a target: the index 0..25 of a letter a-z, kOther for any
// other byte, which no letter ever becomes.
constexpr std::uint8_t kOther = 26;
// The table's entry for a letter that has no expected target yet: no target equals it.
constexpr std::uint8_t kUnmet = 0xFF;
// Every target a letter can reach it reaches within g(26) = 1260 applications (Landau's
// function, the largest order of a permutation of 26 letters): both solvers test 0 to
// kLastTest applications and no more.
constexpr int kLastTest = 1260;

inline std::uint8_t target_of(char byte) {
  unsigned index = static_cast<unsigned char>(byte) - static_cast<unsigned>('a');
  return index < 26 ? static_cast<std::uint8_t>(index) : kOther;
}

// The table row of a byte of the first text: its letter index, 0..25 for a-z; any other byte
// lands in 0..31 too, so that none indexes outside a table of 32 entries.
inline unsigned letter_of(char byte) { return (static_cast<unsigned char>(byte) - static_cast<unsigned>('a')) & 31; }

struct Avx2;

// expect[letter_of(s[p])] is the target expected opposite s[p]; the scans return the first p
// below size where t[p]'s target differs from it, or size.
struct Portable : taskfile::PortableTwin {
  static std::size_t first_unexpected(const char* s, const char* t, std::size_t size, const std::uint8_t expect[32]) {
    std::size_t p = 0;
    // 64 positions a step without a branch while all are as expected.
    for (; p + 64 <= size; p += 64) {
      unsigned differ = 0;
      for (std::size_t k = p; k < p + 64; ++k) differ |= target_of(t[k]) ^ expect[letter_of(s[k])];
      if (differ) break;
    }
    for (; p < size; ++p)
      if (target_of(t[p]) != expect[letter_of(s[p])]) return p;
    return size;
  }
};

#if TASKFILE_AVX2
struct Avx2 : taskfile::Avx2Twin {
  __attribute__((target("avx2"))) static __m256i load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  }

  // Zero in every lane where t's target is the one expected. A shuffle looks up 16 entries
  // and gives 0 for an index with its top bit set: the letter plus 0x70 finds entries 0..15
  // only, the letter minus 16 entries 16..31 only.
  __attribute__((target("avx2"))) static __m256i differ(const char* s, const char* t, __m256i low, __m256i high) {
    const __m256i letter = _mm256_and_si256(_mm256_sub_epi8(load(s), _mm256_set1_epi8('a')), _mm256_set1_epi8(31));
    const __m256i expected = _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_add_epi8(letter, _mm256_set1_epi8(0x70))),
                                             _mm256_shuffle_epi8(high, _mm256_sub_epi8(letter, _mm256_set1_epi8(16))));
    const __m256i target = _mm256_min_epu8(_mm256_sub_epi8(load(t), _mm256_set1_epi8('a')), _mm256_set1_epi8(kOther));
    return _mm256_xor_si256(expected, target);
  }

  __attribute__((target("avx2"))) static std::size_t first_unexpected(const char* s, const char* t, std::size_t size,
                                                                      const std::uint8_t expect[32]) {
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(expect)));
    const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(expect + 16)));
    std::size_t p = 0;
    for (; p + 64 <= size; p += 64) {
      __m256i both = _mm256_or_si256(differ(s + p, t + p, low, high), differ(s + p + 32, t + p + 32, low, high));
      if (!_mm256_testz_si256(both, both)) break;
    }
    for (; p + 32 <= size; p += 32) {
      const __m256i same = _mm256_cmpeq_epi8(differ(s + p, t + p, low, high), _mm256_setzero_si256());
      const unsigned other = ~static_cast<unsigned>(_mm256_movemask_epi8(same));
      if (other) return p + static_cast<std::size_t>(__builtin_ctz(other));
    }
    return p + Portable::first_unexpected(s + p, t + p, size - p, expect);
  }
};
#endif

using Twins = taskfile::TwinList<Portable, taskfile::IfAvx2<Avx2>>;
// The programs' scan, chosen once.
inline auto chosen() {
  return Twins::chosen([](auto twin) { return &decltype(twin)::first_unexpected; });
}
inline std::size_t first_unexpected(const char* s, const char* t, std::size_t size, const std::uint8_t expect[32]) {
  return chosen()(s, t, size, expect);
}

}  // namespace cycle
