// A keyed bijection of 32-bit values, (v ^ mask) * odd, whose top bits are a universal hash;
// the keys come from the operating system's random source at start, so no input can aim its
// values at one bucket, and a test may fix them. O(1). Checked in tests/distinct_totals_test.cpp
// (inverted against fixed keys, and through the tables).
#pragma once

#include <sys/random.h>

#include <chrono>
#include <cstdint>

struct ValueHash {
  std::uint32_t mask, multiplier;  // the multiplier is odd

  std::uint32_t operator()(int v) const { return (static_cast<std::uint32_t>(v) ^ mask) * multiplier; }

  // The keys drawn from a seed (splitmix64 steps), for tests and as the fallback.
  static ValueHash from(std::uint64_t seed) {
    auto next = [&seed] {
      std::uint64_t z = (seed += 0x9E3779B97F4A7C15u);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      return z ^ (z >> 31);
    };
    std::uint64_t x = next();
    return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(x >> 32) | 1u};
  }

  // Keys no input can know: from getrandom, or where that fails, from the clock and an address.
  static ValueHash random() {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<long>(sizeof seed)) {
      seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             reinterpret_cast<std::uintptr_t>(&seed);
    }
    return from(seed);
  }
};
