// The arithmetic beyond 64 bits that the counters need: the high word of a 64 x 64-bit product and
// a running sum of 64-bit terms, in two twins: Native (unsigned __int128, where the compiler has
// it) and Portable (32-bit halves), which every build compiles. O(1) each.
#pragma once

#include <cstdint>

#include "twin_choice.h"

namespace wide {

struct Native;

struct Portable : taskfile::PortableTwin {
  // Four products of 32-bit halves; the middle column gathers the carries into the high word.
  static std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) {
    std::uint64_t a0 = static_cast<std::uint32_t>(a), a1 = a >> 32;
    std::uint64_t b0 = static_cast<std::uint32_t>(b), b1 = b >> 32;
    std::uint64_t low = a0 * b0, cross1 = a0 * b1, cross2 = a1 * b0;
    std::uint64_t middle = (low >> 32) + static_cast<std::uint32_t>(cross1) + static_cast<std::uint32_t>(cross2);
    return a1 * b1 + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32);
  }

  // Exact for up to 2^64 terms: two words and the carry between them.
  class Sum {
   public:
    void add(std::uint64_t x) {
      low_ += x;
      high_ += low_ < x;
    }
    // The sum modulo m (m >= 1): high * 2^64 + low, with 2^64 reduced first so that the product of
    // two remainders below 2^32 stays inside 64 bits.
    std::uint32_t mod(std::uint32_t m) const {
      std::uint64_t two_to_64 = (~std::uint64_t(0) % m + 1) % m;
      return static_cast<std::uint32_t>(((high_ % m) * two_to_64 % m + low_ % m) % m);
    }

   private:
    std::uint64_t low_ = 0, high_ = 0;
  };
};

#if TASKFILE_INT128
// Ranked with the SSE2 twins: the build's own target has it, so -DTWIN=sse2 keeps it and
// -DTWIN=portable does not.
struct Native : taskfile::Sse2Twin {
  __extension__ using U128 = unsigned __int128;
  static std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint64_t>((static_cast<U128>(a) * b) >> 64);
  }

  class Sum {
   public:
    void add(std::uint64_t x) { sum_ += x; }
    std::uint32_t mod(std::uint32_t m) const { return static_cast<std::uint32_t>(sum_ % m); }

   private:
    U128 sum_ = 0;
  };
};
#endif

// Fast is Native where the compiler has it, unless -DTWIN=portable asks for Portable, which 32-bit
// builds take anyway.
using Twins = taskfile::TwinList<Portable, taskfile::IfInt128<Native>>;
using Fast = Twins::Fast;

}  // namespace wide
