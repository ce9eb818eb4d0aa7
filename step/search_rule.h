// The rule of step_search: the first of a, a+1, ..., 1000000 that divides dx = |x1 - x2|,
// written "step 1" and "1 1", or "-1"; found from the divisors of dx by trial division up to
// sqrt(dx) < 2^16, never by walking the candidates. Checked in tests/step_test.cpp against a
// literal walk.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace step_search {

constexpr std::int64_t kLongest = 1000000;

// All divisors of m, 1 <= m < 2^32, unordered.
inline std::vector<std::uint32_t> divisors(std::uint32_t m) {
  std::vector<std::uint32_t> found{1};
  auto take = [&](std::uint32_t p) {
    if (m % p) return;
    std::size_t before = found.size();
    for (std::uint64_t power = p; m % p == 0; power *= p) {
      m /= p;
      for (std::size_t i = 0; i < before; ++i) found.push_back(static_cast<std::uint32_t>(found[i] * power));
    }
  };
  take(2);
  take(3);
  for (std::uint32_t p = 5; std::uint64_t{p} * p <= m; p += 6) {
    take(p);
    take(p + 2);
  }
  if (m > 1) take(m);
  return found;
}

// The first of a, a+1, ..., kLongest that divides dx, or -1 when none does. From a < 0 the
// walk meets -1, which divides everything, before 0: it ends at minus the largest divisor of
// dx that is at most -a.
inline std::int64_t first_divisor_from(std::int64_t a, std::int64_t dx) {
  if (a > kLongest) return -1;
  if (dx == 0) return a;
  std::int64_t best = a > 0 ? -1 : 1;
  for (std::int64_t d : divisors(static_cast<std::uint32_t>(dx))) {
    if (a > 0 && d >= a && d <= kLongest && (best < 0 || d < best)) best = d;
    if (a < 0 && d <= -a && d > best) best = d;
  }
  return a > 0 ? best : -best;
}

// a is not 0; the vertical coordinates take no part in this rule.
inline std::string solve(int x1, int x2, int a, int b) {
  std::int64_t step = first_divisor_from(a, std::llabs(std::int64_t{x1} - x2));
  int flag = b > 0 ? 1 : -1;
  if (step == -1 || flag == -1) return "-1\n";
  return std::to_string(step) + " 1\n" + std::to_string(flag) + " 1\n";
}

}  // namespace step_search
