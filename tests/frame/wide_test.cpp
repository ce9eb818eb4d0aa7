// The wide arithmetic's twins (common/wide.h) on the same values: every pair of the extremes
// and random values of every length, against a product added up bit by bit and a sum reduced
// term by term; every twin the build compiles (the native one where the compiler has it).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../../common/wide.h"

namespace {

template <class Twin>
class Wide : public ::testing::Test {};
TYPED_TEST_SUITE(Wide, wide::Twins::In<::testing::Types>);

// The high word of a * b from the shifted copies of a, one per set bit of b.
std::uint64_t high_by_bits(std::uint64_t a, std::uint64_t b) {
  std::uint64_t high = 0, low = 0;
  for (int i = 0; i < 64; ++i) {
    if (!(b >> i & 1)) continue;
    std::uint64_t part_low = a << i, part_high = i ? a >> (64 - i) : 0;
    low += part_low;
    high += part_high + (low < part_low);
  }
  return high;
}

// The ends of the halves and of the whole word, and the reduction's inverse.
std::vector<std::uint64_t> extremes() {
  const std::uint64_t all = ~std::uint64_t(0);
  return {0,
          1,
          2,
          0xFFFFFFFFu,
          0x100000000u,
          0x1FFFFFFFFu,
          all >> 1,
          std::uint64_t(1) << 63,
          all - 1,
          all,
          1000000007u,
          9903520244958400484u,
          0x8000000080000000u,
          0xFFFFFFFF00000000u};
}

// Each extreme with every value, and random values of every bit length with a sample of the rest.
TYPED_TEST(Wide, HighWordOfAProductOnEveryPair) {
  std::vector<std::uint64_t> xs = extremes();
  const std::size_t ends = xs.size();
  std::mt19937_64 rng(31);
  for (int k = 0; k < 2000; ++k) xs.push_back(rng() >> (rng() % 64));
  for (std::size_t i = 0; i < xs.size(); ++i)
    for (std::size_t j = i; j < xs.size(); j += i < ends ? 1 : 97) {
      std::uint64_t want = high_by_bits(xs[i], xs[j]);
      ASSERT_EQ(TypeParam::mul_high(xs[i], xs[j]), want) << xs[i] << " * " << xs[j];
      ASSERT_EQ(TypeParam::mul_high(xs[j], xs[i]), want) << xs[j] << " * " << xs[i];
    }
}

// Long runs of terms near 2^64 carry into the high word at nearly every step; each modulus
// sees the same terms.
TYPED_TEST(Wide, SumModuloMatchesTheTermsReducedOneByOne) {
  const std::uint64_t all = ~std::uint64_t(0);
  const std::uint32_t moduli[] = {1, 2, 3, 1000000007u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  std::mt19937_64 rng(37);
  for (int round = 0; round < 40; ++round) {
    int terms = round % 4 == 0 ? 5 : 20000;
    std::vector<std::uint64_t> xs(terms);
    for (std::uint64_t& x : xs) x = round % 2 ? all - rng() % 1000 : rng() >> (rng() % 64);
    for (std::uint32_t m : moduli) {
      typename TypeParam::Sum sum;
      std::uint64_t want = 0;
      for (std::uint64_t x : xs) sum.add(x), want = (want + x % m) % m;
      ASSERT_EQ(sum.mod(m), want) << "round " << round << ", modulo " << m;
    }
  }
}

}  // namespace
