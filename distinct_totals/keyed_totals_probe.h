// What the tests measure of a KeyedTotals, kept out of the table itself: the values in its overflow
// map and the buckets its searches pass over. Counted from the table when asked, so that the
// searches count nothing; O(buckets) for passed. Read by
// tests/distinct_totals/keyed_totals_test.cpp, and by the count by parts only when a test hands it
// a PartsProbe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyed_totals.h"

struct KeyedTotalsProbe {
  // How many values lie in the overflow map: those that have gone there since the floor last
  // rose (raising it empties the map).
  template <class Lanes>
  static std::size_t overflowed(const KeyedTotals<Lanes>& table) {
    return table.overflow_.size();
  }

  // The buckets that finding every value stored since the floor last rose passes over (its
  // distance from its home, or kFarthest for one in the map): the work of looking each up once
  // more.
  template <class Lanes>
  static std::uint64_t passed(KeyedTotals<Lanes>& table) {
    std::uint64_t passed = KeyedTotals<Lanes>::kFarthest * std::uint64_t(table.overflow_.size());
    for (std::size_t b = 0; b < table.buckets_; ++b)
      for (unsigned live = Lanes::above(table.table_[b].word, table.floor_); live; live &= live - 1) {
        std::size_t from = table.home(static_cast<int>(table.table_[b].value[__builtin_ctz(live)]));
        passed += b >= from ? b - from : b + table.buckets_ - from;
      }
    return passed;
  }
};
