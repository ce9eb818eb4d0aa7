// The latest T_j + 1 of every value met so far, for values spread over a wide range, in a
// bucketed cuckoo hash table: each value lives in one of two buckets of eight slots (one
// cache line each) chosen by two hashes, so a look-up reads two lines that can be fetched
// ahead, and the table stays fast when nearly full: 8 bytes per value and 2 MiB. Expected
// O(1) per look-up. Checked in tests/distinct_totals_test.cpp against a map, near full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "../common/big_buffer.h"

class LastTotals {
 public:
  // Room for `values` distinct values.
  explicit LastTotals(std::size_t values)
      : buckets_(std::max<std::size_t>(2, (values + values / 32 + (std::size_t(1) << 18)) / kWays)), table_(buckets_) {}

  // Starts fetching v's two buckets.
  void prefetch(int v) {
    fetch(&table_[first(v)]);
    fetch(&table_[second(v)]);
  }

  // The stored total of v (0 when v is new) is replaced by store(it).
  template <class Store>
  void exchange(int v, Store&& store) {
    std::size_t b1 = first(v), b2 = second(v);
    int free1 = 0, free2 = 0;
    if (unsigned* total = find(b1, v, free1)) {
      *total = store(*total);
      return;
    }
    if (unsigned* total = find(b2, v, free2)) {
      *total = store(*total);
      return;
    }
    // The emptier of the two buckets: balanced this way, the table fills up evenly and
    // seldom needs to move residents.
    insert(v, store(0u), free2 > free1 ? b2 : b1);
  }

 private:
  static constexpr int kWays = 8;
  struct alignas(64) Bucket {
    int value[kWays];
    unsigned total[kWays];  // 0 marks a free slot; a stored total is never 0
  };

  // A plain prefetch instruction where there is one: the builtin was seen to vanish here.
  static void fetch(const Bucket* p) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
  }

  // Two multiplicative hashes, brought to a bucket by a multiply instead of a division.
  std::size_t first(int v) const { return reduce(static_cast<std::uint32_t>(v) * 0x9E3779B1u); }
  std::size_t second(int v) const {
    std::size_t b = reduce(static_cast<std::uint32_t>(v) * 0x85EBCA77u + 0x7F4A7C15u);
    if (b != first(v)) return b;
    return b + 1 == buckets_ ? 0 : b + 1;
  }
  std::size_t reduce(std::uint32_t h) const { return static_cast<std::size_t>((std::uint64_t(h) * buckets_) >> 32); }

  // v's slot in bucket b, or nullptr; `free` counts the bucket's free slots.
  unsigned* find(std::size_t b, int v, int& free) {
    Bucket& bucket = table_[b];
    unsigned* found = nullptr;
    for (int w = 0; w < kWays; ++w) {
      free += !bucket.total[w];
      if (bucket.total[w] && bucket.value[w] == v) found = &bucket.total[w];
    }
    return found;
  }

  bool place(std::size_t b, int v, unsigned total) {
    Bucket& bucket = table_[b];
    for (int w = 0; w < kWays; ++w)
      if (!bucket.total[w]) {
        bucket.value[w] = v;
        bucket.total[w] = total;
        return true;
      }
    return false;
  }

  // Into a free slot of bucket b, or else by moving residents to their other buckets, picked
  // at random; with a table at most 97% full the walk is short.
  void insert(int v, unsigned total, std::size_t b) {
    if (place(b, v, total)) return;
    for (;;) {
      random_ = random_ * 6364136223846793005u + 1442695040888963407u;
      int w = static_cast<int>(random_ >> 61);
      Bucket& bucket = table_[b];
      std::swap(v, bucket.value[w]);
      std::swap(total, bucket.total[w]);
      b = first(v) == b ? second(v) : first(v);
      if (place(b, v, total)) return;
    }
  }

  std::size_t buckets_;
  big_buffer::Array<Bucket> table_;
  std::uint64_t random_ = 1;
};
