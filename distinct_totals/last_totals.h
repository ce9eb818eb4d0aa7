// The latest T_j + 1 of every value met so far, for many values spread over a wide range,
// in a hash table that reads one cache line per look-up almost always. A value's 32-bit hash
// h is a bijection of the value; its high part picks the home bucket, and within one home
// the low `bits_` bits of h tell the values apart, so a slot holds a 16-bit tag (those bits
// and the distance from home) and the 32-bit total: ten slots to a 64-byte bucket, 6.4 bytes
// a slot. A value lives in its home bucket or, once that is full, in one of the next few
// (each bucket records whether anything passed it full); the rare value that finds them all
// full goes to an overflow map. Expected O(1) per look-up; n values take 64 bytes per 7.5 of
// them (at least 8 MiB). Checked in tests/distinct_totals_test.cpp against a map, filled
// to nine tenths of its slots, and through fastsolve.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../common/big_buffer.h"

class LastTotals {
 public:
  // Buckets for `values` values at three quarters full.
  explicit LastTotals(std::size_t values)
      : buckets_(std::max<std::size_t>(kFewestBuckets, (values * 4 / 3 + kWays - 1) / kWays)), table_(buckets_) {
    // The hashes sharing a home form a run of at most this many; their low bits_ bits differ.
    std::uint64_t run = ((std::uint64_t(1) << 32) + buckets_ - 1) / buckets_;
    while ((std::uint64_t(1) << bits_) < run) ++bits_;
    // The rest of the tag counts the distance from home; the largest tag stays below 2^16.
    farthest_ = (1u << (16 - bits_)) - 2;
  }

  // How many values the buckets hold, and how many went to the overflow map.
  std::size_t slots() const { return buckets_ * kWays; }
  std::size_t overflowed() const { return overflow_.size(); }

  // Starts fetching v's home bucket.
  void prefetch(int v) { __builtin_prefetch(&table_[home(hash(v))], 1); }

  // The stored total of v (0 when v is new) is replaced by store(it).
  template <class Store>
  void exchange(int v, Store&& store) {
    std::uint32_t h = hash(v);
    std::size_t b = home(h);
    unsigned tag = (h & ((1u << bits_) - 1)) + 1;  // 0 marks a free slot
    for (unsigned distance = 0;; ++distance, tag += 1u << bits_) {
      Bucket& bucket = table_[b];
      if (unsigned match = lanes(bucket, static_cast<std::uint16_t>(tag))) {
        std::uint32_t& total = bucket.total[__builtin_ctz(match)];
        total = store(total);
        return;
      }
      if (!bucket.passed) {  // v is not farther on
        if (unsigned free = lanes(bucket, 0)) {
          int w = __builtin_ctz(free);
          bucket.tag[w] = static_cast<std::uint16_t>(tag);
          bucket.total[w] = store(0u);
          return;
        }
        bucket.passed = 1;
      }
      if (distance == farthest_) break;
      b = b + 1 == buckets_ ? 0 : b + 1;
    }
    std::uint32_t& total = overflow_[v];
    total = store(total);
  }

 private:
  static constexpr int kWays = 10;
  // At least this many buckets, so that a run of hashes fits in 15 bits.
  static constexpr std::size_t kFewestBuckets = std::size_t(1) << 17;

  struct alignas(64) Bucket {
    std::uint16_t tag[kWays];
    std::uint32_t passed;  // set once a value went past this bucket, full
    std::uint32_t total[kWays];
  };
  static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");

  // Multiplying by an odd number is a bijection of 32-bit words, whose high bits mix all of
  // the value's bits.
  static std::uint32_t hash(int v) { return static_cast<std::uint32_t>(v) * 0x9E3779B1u; }
  std::size_t home(std::uint32_t h) const { return static_cast<std::size_t>((std::uint64_t(h) * buckets_) >> 32); }

  // One bit per slot whose tag is `tag`.
  static unsigned lanes(const Bucket& bucket, std::uint16_t tag) {
#if defined(__SSE2__)
    // Tags 0-7 and 8-15 (past the tenth, the bytes that follow), compared in two registers.
    __m128i want = _mm_set1_epi16(static_cast<short>(tag));
    __m128i low = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(bucket.tag)), want);
    __m128i high = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(bucket.tag + 8)), want);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & ((1u << kWays) - 1);
#else
    unsigned mask = 0;
    for (int w = 0; w < kWays; ++w) mask |= unsigned(bucket.tag[w] == tag) << w;
    return mask;
#endif
  }

  std::size_t buckets_;
  big_buffer::Array<Bucket> table_;
  unsigned bits_ = 0, farthest_ = 0;
  std::unordered_map<int, std::uint32_t> overflow_;
};
