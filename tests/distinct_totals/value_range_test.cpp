// distinct_totals' value range: every twin against std::minmax_element on the same values, at every
// length and start up to a few of the vector twins' steps, with the extremes anywhere, and on a
// long run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "../../distinct_totals/value_range.h"

namespace {

template <class Twin>
class ValueRange : public ::testing::Test {};
TYPED_TEST_SUITE(ValueRange, value_range::Twins::In<::testing::Types>);

TYPED_TEST(ValueRange, FollowsTheDefinition) {
  if (!TypeParam::usable()) GTEST_SKIP() << "this processor has no AVX2, so the program never runs that twin";
  std::mt19937 rng(17);
  std::vector<int> values(200 + 8);
  for (int round = 0; round < 3000; ++round) {
    // Narrow ranges put equal values side by side; some rounds place INT_MIN and INT_MAX.
    const std::uint32_t spread = round % 3 ? rng() % 7 + 1 : 0;
    for (int& v : values) v = spread ? static_cast<int>(rng() % spread) - 3 : static_cast<int>(rng());
    if (round % 5 == 0) values[rng() % values.size()] = INT_MIN;
    if (round % 7 == 0) values[rng() % values.size()] = INT_MAX;
    const std::size_t start = rng() % 8, count = 1 + rng() % 200;
    const int* p = values.data() + start;
    int lo = 0, hi = 0;
    TypeParam::of(p, count, lo, hi);
    auto [least, most] = std::minmax_element(p, p + count);
    ASSERT_EQ(lo, *least) << "round " << round << ", " << count << " values from " << start;
    ASSERT_EQ(hi, *most) << "round " << round << ", " << count << " values from " << start;
  }
  std::vector<int> run(1000003);
  for (int& v : run) v = static_cast<int>(rng() % 1000000);
  run[777777] = -5;
  run[3] = 1000000;
  int lo = 0, hi = 0;
  TypeParam::of(run.data(), run.size(), lo, hi);
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 1000000);
}

}  // namespace
