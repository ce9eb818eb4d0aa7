// Fast counter: with T the total over the segments that end just before position i,
// T' = 2*T + 2 - (T_j + 1), where T_j was the total when a[i]'s value last occurred; the
// answer sums T'. Values get dense ids, directly when they span a small range and by a
// stable radix sort otherwise, so one table by id holds T_j + 1: O(n) time, at most 16 bytes
// per element besides the sequence. Checked against slowsolve and a brute-force enumeration
// in the tests.
#include <algorithm>
#include <cstdint>

#include "sequence.h"

namespace {

// ids[i] in 0..distinct-1, equal exactly where the values are equal; returns `distinct`.
// Sorting (value, index) keys on the value bits only groups equal values: four passes of
// eight bits (few enough buckets for the scatter to stay in cache), their counts taken in
// one read of the values.
int dense_ids(std::vector<int>& ids) {
  constexpr int kBits = 8, kPasses = 4, kBuckets = 1 << kBits;
  std::vector<std::uint64_t> keys(n), spare(n);
  std::vector<int> start(kPasses * (kBuckets + 1), 0);
  for (int i = 0; i < n; ++i) {
    std::uint32_t value = static_cast<std::uint32_t>(a[i]);
    keys[i] = static_cast<std::uint64_t>(value) << 32 | static_cast<std::uint32_t>(i);
    for (int pass = 0; pass < kPasses; ++pass)
      ++start[pass * (kBuckets + 1) + (value >> (pass * kBits) & (kBuckets - 1)) + 1];
  }
  for (int pass = 0; pass < kPasses; ++pass) {
    int* first = &start[pass * (kBuckets + 1)];
    for (int b = 0; b < kBuckets; ++b) first[b + 1] += first[b];
    int shift = 32 + pass * kBits;
    for (int i = 0; i < n; ++i) {
      std::uint64_t k = keys[i];
      spare[first[(k >> shift) & (kBuckets - 1)]++] = k;
    }
    keys.swap(spare);
  }
  spare = std::vector<std::uint64_t>();
  ids.resize(n);
  int id = -1;
  for (int k = 0; k < n; ++k) {
    if (k == 0 || keys[k] >> 32 != keys[k - 1] >> 32) ++id;
    ids[static_cast<std::uint32_t>(keys[k])] = id;
  }
  return id + 1;
}

// v mod MOD for v < 2 * MOD, as a select, never a branch: the recurrence is one long
// dependency chain and a mispredicted branch would stall it.
unsigned reduced(unsigned v) {
  unsigned less = v - MOD;
  return v >= unsigned(MOD) ? less : v;
}

// The recurrence over positions whose value ids come from id(i); seen[id] is T_j + 1 at the
// value's latest occurrence, 0 before its first.
template <class Id>
int sum_of_totals(int distinct, Id id) {
  std::vector<unsigned> seen(distinct, 0);
  unsigned T = 0, result = 0;
  constexpr int kAhead = 32;  // the table is far larger than the cache for spread values
  for (int i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&seen[id(i + kAhead)], 1);
    unsigned& last = seen[id(i)];
    // 2T + 2 - last lies in [2 - MOD, 2 * MOD]; adding MOD keeps it non-negative and below
    // 3 * MOD, which an unsigned int holds.
    unsigned x = 2 * T + (MOD + 2) - last;
    unsigned next = reduced(x >= 2u * MOD ? x - 2u * MOD : x);
    last = T + 1;
    T = next;
    result = reduced(result + T);
  }
  return static_cast<int>(result);
}

}  // namespace

int fastsolve() {
  if (n <= 0) return 0;
  auto [lo, hi] = std::minmax_element(a.begin(), a.begin() + n);
  std::int64_t span = static_cast<std::int64_t>(*hi) - *lo + 1;
  if (span <= 2 * static_cast<std::int64_t>(n) + 65536) {
    std::int64_t base = *lo;
    return sum_of_totals(static_cast<int>(span), [base](int i) { return a[i] - base; });
  }
  std::vector<int> ids;
  int distinct = dense_ids(ids);
  return sum_of_totals(distinct, [&ids](int i) { return ids[i]; });
}
