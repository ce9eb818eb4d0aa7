// Fast counter: T[i+1] = 2*T[i] + 2 - (T[j] + 1), where j is the latest earlier position of
// a[i]'s value, summed over i. The earlier positions come from a direct table when the values
// span a small range and from a stable radix sort otherwise: O(n) time, at most 24 bytes per
// element. Checked against slowsolve and a brute-force enumeration in the tests.
#include <algorithm>
#include <cstdint>

#include "sequence.h"

namespace {

// prev[i] = the latest j < i with a[j] == a[i], or -1, by a table over [lo, hi].
std::vector<int> previous_by_table(int lo, std::int64_t span) {
  std::vector<int> last(static_cast<std::size_t>(span), -1), prev(n);
  for (int i = 0; i < n; ++i) {
    int& seen = last[static_cast<std::size_t>(static_cast<std::int64_t>(a[i]) - lo)];
    prev[i] = seen;
    seen = i;
  }
  return prev;
}

// The same by sorting (value, index) keys on the value bits only: a stable LSD radix sort
// leaves equal values in index order, so each one's predecessor in the order is its prev.
std::vector<int> previous_by_sort() {
  std::vector<std::uint64_t> keys(n), spare(n);
  for (int i = 0; i < n; ++i)
    keys[i] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(a[i])) << 32 |
              static_cast<std::uint32_t>(i);
  constexpr int kBits = 11;
  for (int shift = 32; shift < 64; shift += kBits) {
    std::vector<int> start((1 << kBits) + 1, 0);
    for (std::uint64_t k : keys) ++start[((k >> shift) & ((1 << kBits) - 1)) + 1];
    for (int b = 0; b < (1 << kBits); ++b) start[b + 1] += start[b];
    for (std::uint64_t k : keys) spare[start[(k >> shift) & ((1 << kBits) - 1)]++] = k;
    keys.swap(spare);
  }
  spare = std::vector<std::uint64_t>();
  std::vector<int> prev(n);
  for (int k = 0; k < n; ++k) {
    bool repeat = k > 0 && keys[k] >> 32 == keys[k - 1] >> 32;
    prev[static_cast<std::uint32_t>(keys[k])] = repeat ? static_cast<std::uint32_t>(keys[k - 1]) : -1;
  }
  return prev;
}

std::vector<int> previous_equal() {
  auto [lo, hi] = std::minmax_element(a.begin(), a.begin() + n);
  std::int64_t span = static_cast<std::int64_t>(*hi) - *lo + 1;
  if (span <= 2 * static_cast<std::int64_t>(n) + 65536) return previous_by_table(*lo, span);
  return previous_by_sort();
}

}  // namespace

int fastsolve() {
  if (n <= 0) return 0;
  std::vector<int> prev = previous_equal();
  std::vector<int> T(n + 1, 0);
  int result = 0;
  for (int i = 0; i < n; ++i) {
    int t = (2 * T[i] + 2) % MOD;
    if (prev[i] >= 0) t = (t - T[prev[i]] + (MOD - 1)) % MOD;
    T[i + 1] = t;
    result = (result + t) % MOD;
  }
  return result;
}
