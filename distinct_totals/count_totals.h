// The fast counter as a function of its arguments: the summed distinct-subsequence count of all
// segments of values[0..count), modulo MOD, by one pass (count_totals.cpp). The hash key of its
// tables is random unless a caller gives one. The count by parts overwrites each value (by its
// place in its part), so a caller that needs them after passes a copy. O(count) expected time,
// O(count log count) at worst.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "value_hash.h"

int count_totals(int* values, std::uint64_t count);
int count_totals(int* values, std::uint64_t count, const ValueHash& hash);

// The same count by parts of about part_size elements (the way count_totals takes for a long
// sequence of values over a wide range), for any part size of at least 1.
constexpr std::uint64_t kPartSize = 32768;
// A probe for the tests: given one, the count by parts also says, for each part, how many
// values it held and the buckets that finding each of them once more in the part's table
// passes over (KeyedTotalsProbe::passed), and how many went to the table's overflow map in all.
struct PartsProbe {
  std::vector<std::uint64_t> values, passed;
  std::size_t overflowed = 0;
};
int count_by_parts(int* values, std::uint64_t count, const ValueHash& hash, std::uint64_t part_size,
                   PartsProbe* probe = nullptr);

// Calls each(start, stop) for the runs [start, stop) of `run` elements that cover 0..count,
// the last one maybe shorter. The bounds are 64-bit, so no count up to 2^63 overflows them.
template <class Each>
void for_each_run(std::uint64_t count, std::uint64_t run, Each&& each) {
  for (std::uint64_t start = 0; start < count; start += run) each(start, std::min(count, start + run));
}
