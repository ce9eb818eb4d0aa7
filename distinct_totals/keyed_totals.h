// The latest word (a total or a position + 1, never 0) of every value met so far, in a hash table
// of one-cache-line buckets under a keyed hash, with an ordered overflow map; words at most a floor
// count as free. Expected O(1) per look-up, O(log n) at worst; 16 to 32 bytes a value.
#pragma once

#include <cstdint>
#include <map>

#include "../common/big_buffer.h"
#include "bucket_lanes.h"
#include "value_hash.h"

// A value's search starts at its home bucket (the top bits of its hash) and goes on to the next
// while a bucket is full, so that a look-up reads one line almost always;
// a value that finds its home and the next few buckets full goes to the overflow map, so no
// look-up visits more than a few buckets, whatever the values. Raising the floor empties the
// table without touching it, for words that only grow.
template <class Lanes = bucket_lanes::Fast>
class KeyedTotals {
 public:
  // Buckets for `values` values at most half full, a power of two of them.
  KeyedTotals(std::size_t values, const ValueHash& hash)
      : hash_(hash), shift_(32 - bits_for(values)), buckets_(std::size_t(1) << bits_for(values)), table_(buckets_) {}

  std::size_t buckets() const { return buckets_; }
  // The most buckets one search visits before it turns to the overflow map.
  static constexpr unsigned kFarthest = 8;

  // The bucket where v's search starts: the top bits of its hash.
  std::size_t home(int v) const { return static_cast<std::size_t>(hash_(v) >> shift_); }

  // Starts fetching bucket b (a home). Inlined always: a call left out of line would be taken
  // for one without effect (a prefetch changes no memory) and dropped.
  __attribute__((always_inline)) void prefetch(std::size_t b) { __builtin_prefetch(&table_[b], 1); }

  // From now on every word at most `floor` counts as absent (the words stored from now on
  // are all above it).
  void raise_floor(std::uint32_t floor) {
    floor_ = floor;
    overflow_.clear();
  }

  // The stored word of v (0 when v is absent) is replaced by store(it); b is v's home. Inlined
  // always, so that a caller compiled for a wider twin inlines that twin's compares.
  template <class Store>
  __attribute__((always_inline)) void exchange(int v, Store&& store) {
    exchange(v, home(v), store);
  }
  template <class Store>
  __attribute__((always_inline)) void exchange(int v, std::size_t b, Store&& store) {
    for (unsigned distance = 0; distance < kFarthest; ++distance, b = (b + 1) & (buckets_ - 1)) {
      Bucket& bucket = table_[b];
      unsigned live = Lanes::above(bucket.word, floor_);
      if (unsigned match = Lanes::equal(bucket.value, static_cast<std::uint32_t>(v)) & live) {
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
    auto& word = overflow_.try_emplace(v, 0u).first->second;
    word = store(word);
  }

 private:
  // What the tests measure of a table's searches (keyed_totals_probe.h).
  friend struct KeyedTotalsProbe;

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
  int shift_;  // the top bits of the hash name the home
  std::size_t buckets_;
  big_buffer::Array<Bucket> table_;
  std::uint32_t floor_ = 0;
  std::map<int, std::uint32_t> overflow_;
};
