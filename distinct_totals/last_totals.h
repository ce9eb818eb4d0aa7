// The latest word (a total or a position + 1, never 0) of every value met so far, in a hash
// table of one-cache-line buckets under a keyed hash, with an ordered overflow map; words at
// most a floor count as free. Expected O(1) per look-up, O(log n) at worst; 32 bytes a value.
// Checked in tests/distinct_totals_test.cpp against a map (nearly full, raised floors, crafted keys).
#pragma once

#include <cstdint>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../common/big_buffer.h"
#include "value_hash.h"

// One bit per lane of the eight words from p that equal x, or that are above floor (both
// below 2^31): a plain loop, and with SSE2 a few vector instructions, compared in the tests.
inline unsigned lanes_equal_portable(const std::uint32_t* p, std::uint32_t x) {
  unsigned mask = 0;
  for (int w = 0; w < 8; ++w) mask |= unsigned(p[w] == x) << w;
  return mask;
}

inline unsigned lanes_above_portable(const std::uint32_t* p, std::uint32_t floor) {
  unsigned mask = 0;
  for (int w = 0; w < 8; ++w) mask |= unsigned(p[w] > floor) << w;
  return mask;
}

#if defined(__SSE2__)
// The lanes of two 4-lane compares as eight bits.
inline unsigned lane_bits8(__m128i low, __m128i high) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128())));
}

inline __m128i load4(const std::uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

inline unsigned lanes_equal_sse2(const std::uint32_t* p, std::uint32_t x) {
  __m128i want = _mm_set1_epi32(static_cast<int>(x));
  return lane_bits8(_mm_cmpeq_epi32(load4(p), want), _mm_cmpeq_epi32(load4(p + 4), want));
}

inline unsigned lanes_above_sse2(const std::uint32_t* p, std::uint32_t floor) {
  __m128i least = _mm_set1_epi32(static_cast<int>(floor));
  return lane_bits8(_mm_cmpgt_epi32(load4(p), least), _mm_cmpgt_epi32(load4(p + 4), least));
}
#endif

#if defined(__SSE2__) && !defined(TASKFILE_PORTABLE)
inline unsigned lanes_equal(const std::uint32_t* p, std::uint32_t x) { return lanes_equal_sse2(p, x); }
inline unsigned lanes_above(const std::uint32_t* p, std::uint32_t floor) { return lanes_above_sse2(p, floor); }
#else
inline unsigned lanes_equal(const std::uint32_t* p, std::uint32_t x) { return lanes_equal_portable(p, x); }
inline unsigned lanes_above(const std::uint32_t* p, std::uint32_t floor) { return lanes_above_portable(p, floor); }
#endif

// A value's search starts at its home bucket (the top bits of its hash) and goes on to the
// next while a bucket is full, so that a look-up reads one line almost always; a value that
// finds its home and the next few buckets full goes to the overflow map, so no look-up visits
// more than a few buckets, whatever the values. Raising the floor empties the table without
// touching it, for words that only grow.
class KeyedTotals {
 public:
  // Buckets for `values` values at most half full, a power of two of them.
  KeyedTotals(std::size_t values, const ValueHash& hash)
      : hash_(hash), bits_(bits_for(values)), table_(std::size_t(1) << bits_) {}

  std::size_t buckets() const { return std::size_t(1) << bits_; }
  // The most buckets one search visits before it turns to the overflow map.
  static constexpr unsigned kFarthest = 8;
  // How often a search has gone on past a full bucket (to the next, or to the overflow map),
  // and how many values have gone to the overflow map.
  std::uint64_t moves() const { return moves_; }
  std::size_t overflowed() const { return overflowed_; }

  // The bucket where v's search starts: the top bits of its hash.
  std::size_t home(int v) const { return static_cast<std::size_t>(hash_(v) >> (32 - bits_)); }

  // Starts fetching v's home bucket.
  void prefetch(int v) { __builtin_prefetch(&table_[home(v)], 1); }

  // From now on every word at most `floor` counts as absent (the words stored from now on
  // are all above it).
  void raise_floor(std::uint32_t floor) {
    floor_ = floor;
    overflow_.clear();
  }

  // The stored word of v (0 when v is absent) is replaced by store(it).
  template <class Store>
  void exchange(int v, Store&& store) {
    const std::size_t mask = (std::size_t(1) << bits_) - 1;
    std::size_t b = home(v);
    for (unsigned distance = 0; distance < kFarthest; ++distance, b = (b + 1) & mask, ++moves_) {
      Bucket& bucket = table_[b];
      unsigned live = lanes_above(bucket.word, floor_);
      if (unsigned match = lanes_equal(bucket.value, static_cast<std::uint32_t>(v)) & live) {
        std::uint32_t& word = bucket.word[__builtin_ctz(match)];
        word = store(word);
        return;
      }
      // A bucket with a free slot ends the search: had v come before, it would be there.
      if (unsigned free = ~live & 0xFFu) {
        int w = __builtin_ctz(free);
        bucket.value[w] = static_cast<std::uint32_t>(v);
        bucket.word[w] = store(0u);
        return;
      }
    }
    auto [it, fresh] = overflow_.try_emplace(v, 0u);
    overflowed_ += fresh;
    it->second = store(it->second);
  }

 private:
  static constexpr int kWays = 8;
  struct alignas(64) Bucket {
    std::uint32_t value[kWays];
    std::uint32_t word[kWays];
  };
  static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");

  // Counted in 64 bits, so that no count wraps a 32-bit size_t; a table too large for the
  // address space is then refused by big_buffer.
  static int bits_for(std::size_t values) {
    int bits = 4;
    while ((std::uint64_t(kWays) << bits) < 2 * std::uint64_t(values)) ++bits;
    return bits;
  }

  ValueHash hash_;
  int bits_;
  big_buffer::Array<Bucket> table_;
  std::uint32_t floor_ = 0;
  std::uint64_t moves_ = 0;
  std::size_t overflowed_ = 0;
  std::map<int, std::uint32_t> overflow_;
};
