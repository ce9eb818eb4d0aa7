// The latest T_j + 1 of every value met so far, for values spread over a wide range, in
// two layouts of one design: buckets of one cache line, a value's search starting at its
// home bucket (from a keyed hash, value_hash.h) and going on to the next while a bucket is
// full, so that a look-up reads one line almost always; a value that finds its home and the
// next few buckets full goes to an ordered overflow map, so no look-up visits more than a few
// buckets, whatever the values. KeyedTotals holds whole values, eight to a bucket, at most
// half full: for up to a few million values. TaggedTotals holds 16-bit tags, ten to a bucket,
// three quarters full, for more: the hash is a bijection of the value, its high part picks the
// home bucket and within one home its low bits tell the values apart, so a tag holds those
// bits and the distance from home. Expected O(1) per look-up, O(log n) at worst; 16 bytes per
// value, or 64 bytes per 7.5 of them (at least 8 MiB). Checked in
// tests/distinct_totals_test.cpp against a map (nearly full, and with values crafted against
// a known key, counting the buckets visited) and through fastsolve.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../common/big_buffer.h"
#include "value_hash.h"

class KeyedTotals {
 public:
  // Buckets for `values` values at most half full, a power of two of them.
  KeyedTotals(std::size_t values, const ValueHash& hash)
      : hash_(hash), bits_(bits_for(values)), table_(std::size_t(1) << bits_) {}

  std::size_t buckets() const { return std::size_t(1) << bits_; }
  // The most buckets one search visits before it turns to the overflow map.
  static constexpr unsigned kFarthest = 8;
  // How often a search has gone on past a full bucket (to the next, or to the overflow map),
  // and the values in the overflow map.
  std::uint64_t moves() const { return moves_; }
  std::size_t overflowed() const { return overflow_.size(); }

  // The bucket where v's search starts: the top bits of its hash.
  std::size_t home(int v) const { return static_cast<std::size_t>(hash_(v) >> (32 - bits_)); }

  // Starts fetching v's home bucket.
  void prefetch(int v) { __builtin_prefetch(&table_[home(v)], 1); }

  // The stored total of v (0 when v is new) is replaced by store(it).
  template <class Store>
  void exchange(int v, Store&& store) {
    const std::size_t mask = (std::size_t(1) << bits_) - 1;
    std::size_t b = home(v);
    for (unsigned distance = 0; distance < kFarthest; ++distance, b = (b + 1) & mask, ++moves_) {
      Bucket& bucket = table_[b];
      unsigned free = lanes(bucket.total, 0);  // a stored total is never 0
      if (unsigned match =
              lanes(reinterpret_cast<const std::uint32_t*>(bucket.value), static_cast<std::uint32_t>(v)) & ~free) {
        std::uint32_t& total = bucket.total[__builtin_ctz(match)];
        total = store(total);
        return;
      }
      // A bucket with a free slot ends the search: had v come before, it would be there.
      if (free) {
        int w = __builtin_ctz(free);
        bucket.value[w] = v;
        bucket.total[w] = store(0u);
        return;
      }
    }
    std::uint32_t& total = overflow_[v];
    total = store(total);
  }

 private:
  static constexpr int kWays = 8;
  struct alignas(64) Bucket {
    int value[kWays];
    std::uint32_t total[kWays];
  };
  static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");

  // One bit per lane of the eight words from p that equal x.
  static unsigned lanes(const std::uint32_t* p, std::uint32_t x) {
#if defined(__SSE2__)
    __m128i want = _mm_set1_epi32(static_cast<int>(x));
    __m128i low = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), want);
    __m128i high = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 4)), want);
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(bytes)) & 0xFF;
#else
    unsigned mask = 0;
    for (int w = 0; w < kWays; ++w) mask |= unsigned(p[w] == x) << w;
    return mask;
#endif
  }

  static int bits_for(std::size_t values) {
    int bits = 4;
    while ((std::size_t(kWays) << bits) < 2 * values) ++bits;
    return bits;
  }

  ValueHash hash_;
  int bits_;
  big_buffer::Array<Bucket> table_;
  std::uint64_t moves_ = 0;
  std::map<int, std::uint32_t> overflow_;
};

class TaggedTotals {
 public:
  // Buckets for `values` values at three quarters full.
  TaggedTotals(std::size_t values, const ValueHash& hash)
      : hash_(hash), buckets_(std::max<std::size_t>(kFewestBuckets, (values * 4 / 3 + kWays - 1) / kWays)),
        table_(buckets_) {
    // The hashes sharing a home form a run of at most this many; their low bits_ bits differ.
    std::uint64_t run = ((std::uint64_t(1) << 32) + buckets_ - 1) / buckets_;
    while ((std::uint64_t(1) << bits_) < run) ++bits_;
    // The rest of the tag counts the distance from home; the largest tag stays below 2^16.
    farthest_ = (1u << (16 - bits_)) - 2;
  }

  // How many values the buckets hold, how many went to the overflow map, how often a search
  // has gone on past a full bucket, and the most buckets one search visits.
  std::size_t slots() const { return buckets_ * kWays; }
  std::size_t overflowed() const { return overflow_.size(); }
  std::uint64_t moves() const { return moves_; }
  unsigned farthest() const { return farthest_ + 1; }

  // The bucket where v's search starts.
  std::size_t home(int v) const { return home_of(hash_(v)); }

  // Starts fetching v's home bucket.
  void prefetch(int v) { __builtin_prefetch(&table_[home(v)], 1); }

  // The stored total of v (0 when v is new) is replaced by store(it).
  template <class Store>
  void exchange(int v, Store&& store) {
    std::uint32_t h = hash_(v);
    std::size_t b = home_of(h);
    unsigned tag = (h & ((1u << bits_) - 1)) + 1;  // 0 marks a free slot
    for (unsigned distance = 0;; ++distance, tag += 1u << bits_, ++moves_) {
      Bucket& bucket = table_[b];
      if (unsigned match = lanes(bucket, static_cast<std::uint16_t>(tag))) {
        std::uint32_t& total = bucket.total[__builtin_ctz(match)];
        total = store(total);
        return;
      }
      // A bucket with a free slot ends the search: had v come before, it would be there.
      if (unsigned free = lanes(bucket, 0)) {
        int w = __builtin_ctz(free);
        bucket.tag[w] = static_cast<std::uint16_t>(tag);
        bucket.total[w] = store(0u);
        return;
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
    std::uint32_t unused;
    std::uint32_t total[kWays];
  };
  static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");

  std::size_t home_of(std::uint32_t h) const { return static_cast<std::size_t>((std::uint64_t(h) * buckets_) >> 32); }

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

  ValueHash hash_;
  std::size_t buckets_;
  big_buffer::Array<Bucket> table_;
  unsigned bits_ = 0, farthest_ = 0;
  std::uint64_t moves_ = 0;
  std::map<int, std::uint32_t> overflow_;
};
