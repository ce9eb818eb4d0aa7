// A keyed hash of 32-bit values by simple tabulation: the xor of one random word per byte of the
// value, from four tables of 256 drawn at start from the operating system's random source, so that
// no input can aim its values at one bucket; a test may fix the seed. O(1), 4 KiB.
//
// Why tabulation: a hash that is linear in the value, multiply-shift or multiply-add-shift,
// maps an arithmetic progression to a Weyl sequence, which under a key near a fraction of
// small denominator lands on a few buckets only (a few keys in a hundred, for any stride).
// Simple tabulation has no such structure: for every fixed set of values, progressions among
// them, the bucket loads concentrate as for random values and linear probing takes O(1)
// expected steps (Patrascu and Thorup, "The Power of Simple Tabulation Hashing").
#pragma once

#include <sys/random.h>

#include <chrono>
#include <cstdint>

struct ValueHash {
  std::uint64_t seed;
  std::uint32_t word[4][256];

  std::uint32_t operator()(int v) const {
    std::uint32_t x = static_cast<std::uint32_t>(v);
    return word[0][x & 0xFF] ^ word[1][x >> 8 & 0xFF] ^ word[2][x >> 16 & 0xFF] ^ word[3][x >> 24];
  }

  // The tables drawn from a seed (splitmix64 steps), for tests and as the fallback.
  static ValueHash from(std::uint64_t seed) {
    ValueHash hash;
    hash.seed = seed;
    for (auto& table : hash.word)
      for (std::uint32_t& w : table) {
        std::uint64_t z = (seed += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        w = static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
      }
    return hash;
  }

  // A seed no input can know: from getrandom, or where that fails, from the clock and an address.
  static ValueHash random() {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<long>(sizeof seed)) {
      seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             reinterpret_cast<std::uintptr_t>(&seed);
    }
    return from(seed);
  }
};
