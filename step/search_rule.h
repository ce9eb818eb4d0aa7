// The rule of step_search: the first of a, a+1, ..., 1000000 that divides dx = |x1 - x2|, written
// "step 1" and "1 1", or "-1"; found from the divisors of dx, never by walking the candidates: its
// primes below 2^10 by trial division, the rest by Miller-Rabin and Pollard's rho, some thousands
// of operations at most.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace step_search {

constexpr std::int64_t kLongest = 1000000;

inline std::uint32_t mul_mod(std::uint32_t a, std::uint32_t b, std::uint32_t m) {
  return static_cast<std::uint32_t>(std::uint64_t{a} * b % m);
}

// Whether m, odd and above 1, is prime: Miller-Rabin to the bases 2, 7 and 61, which no
// composite below 4,759,123,141 passes.
inline bool is_prime(std::uint32_t m) {
  std::uint32_t odd = m - 1;
  int twos = 0;
  for (; odd % 2 == 0; odd /= 2) ++twos;
  for (std::uint32_t base : {2u, 7u, 61u}) {
    if (base % m == 0) continue;
    std::uint32_t x = 1;
    for (std::uint32_t b = base % m, e = odd; e; e /= 2, b = mul_mod(b, b, m))
      if (e & 1) x = mul_mod(x, b, m);
    if (x == 1 || x == m - 1) continue;
    // Squared to 1 without passing m - 1, or never reaching it: a square root of 1 other than
    // 1 and -1, which only a composite has.
    for (int k = 1; k < twos && x != m - 1; ++k) x = mul_mod(x, x, m);
    if (x != m - 1) return false;
  }
  return true;
}

inline std::uint32_t gcd(std::uint32_t a, std::uint32_t b) {
  while (b) a %= b, std::swap(a, b);
  return a;
}

// A factor of m other than 1 and m, m odd and composite: Pollard's rho on x^2 + c, whose walk
// meets a prime factor p after about sqrt(p) <= 2^16 steps; the differences are multiplied
// up 32 steps at a time and met by one gcd, gone through step by step when that one is m.
inline std::uint32_t rho_factor(std::uint32_t m) {
  for (std::uint32_t c = 1;; ++c) {
    auto f = [&](std::uint32_t x) { return static_cast<std::uint32_t>((std::uint64_t{x} * x + c) % m); };
    std::uint32_t slow = 2, fast = 2, d = 1;
    while (d == 1) {
      std::uint32_t slow_at = slow, fast_at = fast, product = 1;
      for (int k = 0; k < 32; ++k) {
        slow = f(slow);
        fast = f(f(fast));
        product = mul_mod(product, slow > fast ? slow - fast : fast - slow, m);
      }
      d = gcd(product, m);
      if (d == m) {  // the 32 steps again, one at a time, to the first that shares a factor
        slow = slow_at, fast = fast_at, d = 1;
        for (int k = 0; k < 32 && d == 1; ++k) {
          slow = f(slow);
          fast = f(f(fast));
          d = gcd(slow > fast ? slow - fast : fast - slow, m);
        }
      }
    }
    if (d != m) return d;  // else the walk closed on every factor at once: another c
  }
}

// The prime factors of m, 1 <= m < 2^32, with their multiplicities, in no order: the primes
// below 2^10 by trial division, what remains (at most three primes) by Miller-Rabin and rho.
inline void prime_factors(std::uint32_t m, std::vector<std::uint32_t>& primes) {
  for (std::uint32_t p = 2; p < 1024 && p * p <= m; p += 1 + (p > 2))
    for (; m % p == 0; m /= p) primes.push_back(p);
  std::vector<std::uint32_t> rest;
  if (m > 1) rest.push_back(m);
  while (!rest.empty()) {
    std::uint32_t r = rest.back();
    rest.pop_back();
    if (r < 1024u * 1024u || is_prime(r)) {  // no factor below 2^10: prime
      primes.push_back(r);
    } else {
      std::uint32_t d = rho_factor(r);
      rest.push_back(d);
      rest.push_back(r / d);
    }
  }
}

// All divisors of m, 1 <= m < 2^32, unordered.
inline std::vector<std::uint32_t> divisors(std::uint32_t m) {
  std::vector<std::uint32_t> primes, found{1};
  prime_factors(m, primes);
  std::sort(primes.begin(), primes.end());
  for (std::size_t i = 0; i < primes.size();) {
    std::size_t before = found.size();
    std::uint64_t power = 1;
    for (std::uint32_t p = primes[i]; i < primes.size() && primes[i] == p; ++i) {
      power *= p;
      for (std::size_t k = 0; k < before; ++k) found.push_back(static_cast<std::uint32_t>(found[k] * power));
    }
  }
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
