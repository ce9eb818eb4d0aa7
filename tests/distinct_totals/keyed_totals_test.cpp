// distinct_totals' keyed tables and their hash: the bucket compares' twins against the definition,
// the table against a map (raised floors, long runs, values crafted against a known key),
// progressions under thousands of keys against random values and the count by parts' tables, in
// buckets passed and values overflowed; and the buckets' storage aligned to cache lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "../../distinct_totals/count_totals.h"
#include "../../distinct_totals/keyed_totals.h"
#include "../../distinct_totals/keyed_totals_probe.h"
#include "sequence.h"

namespace {

template <class Lanes>
class KeyedTwins : public ::testing::Test {};
TYPED_TEST_SUITE(KeyedTwins, bucket_lanes::Twins::In<::testing::Types>);

const char* const kNoAvx2 = "this processor has no AVX2, so the programs never run this twin";

// The bucket compares give the definition's lanes, on words equal to the one sought or to the
// floor, next to them and far from them.
TYPED_TEST(KeyedTwins, BucketLanesFollowTheDefinition) {
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  std::mt19937 rng(21);
  alignas(16) std::uint32_t words[8];
  for (int round = 0; round < 100000; ++round) {
    std::uint32_t x = rng() % 3 ? rng() >> 1 : rng() % 4;
    // Words below 2^31, as totals and positions are.
    for (std::uint32_t& w : words) w = (rng() % 2 ? x + rng() % 3 - 1 : rng()) & 0x7FFFFFFFu;
    unsigned equal = TypeParam::equal(words, x), above = TypeParam::above(words, x);
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(equal >> k & 1, unsigned(words[k] == x));
      ASSERT_EQ(above >> k & 1, unsigned(words[k] > x));
    }
  }
}

// The table keeps every value's latest word, nearly full, across raised floors: parts of
// increasing positions, each checked against a map of its own, with runs of values that share
// a home so that searches go past full buckets and into the overflow map.
TYPED_TEST(KeyedTwins, AcrossRaisedFloorsAgreesWithAMap) {
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  std::mt19937 rng(5);
  const std::size_t values = 5000;
  KeyedTotals<TypeParam> table(values, ValueHash::from(9));
  std::vector<int> run;
  for (int v = 1; run.size() < 200; ++v)
    if (table.home(v) == 3) run.push_back(v);
  std::uint32_t position = 0;
  std::size_t overflowed = 0;  // over all parts: raising the floor empties the overflow map
  for (int part = 0; part < 30; ++part) {
    overflowed += KeyedTotalsProbe::overflowed(table);
    table.raise_floor(position);
    std::map<int, std::uint32_t> map;
    std::size_t size = 1 + rng() % (2 * values);
    for (std::size_t k = 0; k < size; ++k) {
      ++position;
      int v = rng() % 3 ? static_cast<int>(rng() % (values / 2)) : run[rng() % run.size()];
      std::uint32_t& want = map[v];
      std::uint32_t seen = ~0u;
      table.exchange(v, [&](std::uint32_t word) {
        seen = word;
        return position;
      });
      ASSERT_EQ(seen, want) << "part " << part << ", value " << v;
      want = position;
    }
  }
  EXPECT_GT(overflowed + KeyedTotalsProbe::overflowed(table), 0u);
}

// The table's buckets are one cache line each only when their storage starts on a line: an
// array of line-aligned values is aligned and zero at every size, below the huge-page size
// (taken from the C library) and above it, fresh and grown.
TEST(KeyedTotals, LineAlignedStorageAtEverySize) {
  struct alignas(64) Line {
    unsigned char byte[64];
  };
  auto check = [](big_buffer::Vector<Line>& lines) {
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(lines.data()) % 64, 0u) << lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
      ASSERT_TRUE(std::all_of(lines[i].byte, lines[i].byte + 64, [](unsigned char b) { return b == 0; })) << i;
  };
  for (std::size_t count : {1, 3, 100, 20000, 40000}) {
    big_buffer::Array<Line> fresh(count);
    check(fresh);
  }
  big_buffer::Vector<Line> grown;
  for (std::size_t count : {1, 5, 300, 20000, 40000}) {
    grown.resize(count);
    check(grown);
    grown[count - 1].byte[7] = 1;
    grown.resize(count - 1);  // what shrinks away is zero again when it grows back
  }
}

// The keyed table keeps every value's latest total too: filled to its capacity, with two
// runs of values that share a home bucket (one of them the last bucket), so that searches
// go on over many full buckets and around the table's end, each exchange must see what a
// map saw.
TEST(KeyedTotals, AgreesWithAMapOverLongRuns) {
  std::mt19937 rng(8);
  const std::size_t values = 100000;
  KeyedTotals<> table(values, ValueHash::from(values));
  std::vector<int> run;
  for (std::size_t home : {table.buckets() / 3, table.buckets() - 1}) {
    std::size_t start = run.size();
    for (int v = 1; run.size() < start + 600; ++v)
      if (table.home(v) == home) run.push_back(v);
  }
  std::unordered_map<int, unsigned> map;
  for (unsigned round = 1; map.size() < values; ++round) {
    int v = rng() % 2 ? static_cast<int>(rng()) : run[rng() % run.size()];
    unsigned& want = map[v];
    unsigned seen = 0;
    table.exchange(v, [&](unsigned last) {
      seen = last;
      return round;
    });
    ASSERT_EQ(seen, want) << "round " << round;
    want = round;
  }
}

// The shapes a hostile test author would try against the tables' hash, given its key: hashes
// with six of their top nine bits fixed (the bits that name a home in the smaller tables
// below, and among those of the larger), so that all values meet in one band of homes, a few
// bands, single homes at a stride, or pairs of neighbours.
struct Shape {
  const char* name;
  std::uint32_t mask, want;
};
constexpr Shape kShapes[] = {{"one home", 0xFC000000u, 0x40000000u},
                             {"few homes", 0x1F800000u, 0},
                             {"low bits", 0x7E000000u, 0x24000000u},
                             {"high bits", 0xE3800000u, 0x80000000u},
                             {"stride", 0x3F000000u, 0x15000000u}};

// count distinct values whose hash under key has the shape, found by trying values in turn
// from `from` (one in 64 has it).
std::vector<int> crafted_values(const ValueHash& key, const Shape& shape, std::size_t count, std::uint32_t from) {
  std::vector<int> values;
  for (std::uint32_t v = from; values.size() < count; ++v)
    if ((key(static_cast<int>(v)) & shape.mask) == shape.want) values.push_back(static_cast<int>(v));
  return values;
}

void load(const std::vector<int>& v) {
  a.clear();
  a.resize(v.size());
  std::copy(v.begin(), v.end(), a.data());
  n = static_cast<int>(v.size());
}

// Against its own key, a crafted sequence can fill a home and its neighbours, but no search
// goes on past a few buckets before the overflow map takes over, and the count is still the
// reference's, by either method; against another key (what an input meets, the key being
// random), the same values spread like any others. One test per shape, so that ctest runs the
// shapes side by side.
class CraftedCollisions : public ::testing::TestWithParam<Shape> {};

TEST_P(CraftedCollisions, AreBounded) {
  const ValueHash known = ValueHash::from(7), other = ValueHash::from(8);
  const Shape& shape = GetParam();
  for (std::size_t count : {std::size_t(1200), std::size_t(200000)}) {
    std::mt19937 rng(static_cast<unsigned>(count));
    std::vector<int> v = crafted_values(known, shape, count / 2, rng());
    // Each value twice, the second time at random, so that look-ups find old values too.
    for (std::size_t k = 0, half = v.size(); k < half; ++k) v.push_back(v[rng() % half]);
    for (const ValueHash* key : {&known, &other}) {
      KeyedTotals<> keyed(count, *key);
      std::map<int, unsigned> map;
      for (unsigned round = 1; round <= v.size(); ++round) {
        unsigned& want = map[v[round - 1]];
        keyed.exchange(v[round - 1], [&](unsigned last) {
          EXPECT_EQ(last, want);
          return round;
        });
        want = round;
      }
      // Every value is found within the table's limit of buckets or in the map.
      EXPECT_LE(KeyedTotalsProbe::passed(keyed), KeyedTotals<>::kFarthest * map.size()) << shape.name;
      if (key == &known) {
        EXPECT_GT(KeyedTotalsProbe::overflowed(keyed), 0u) << shape.name;
      } else {  // against the other key, hardly any value lies past its home bucket
        EXPECT_LE(KeyedTotalsProbe::passed(keyed), map.size() / 50) << shape.name << " " << count;
        EXPECT_EQ(KeyedTotalsProbe::overflowed(keyed), 0u) << shape.name;
      }
    }
    load(v);
    // Each count on a copy, as the count by parts overwrites the values.
    auto copy = [&v] { return std::vector<int>(v); };
    int want = count == 1200 ? slowsolve() : count_totals(copy().data(), v.size(), other);
    EXPECT_EQ(count_totals(copy().data(), v.size(), known), want) << shape.name;
    EXPECT_EQ(count_by_parts(copy().data(), v.size(), known, 64), want) << shape.name;
  }
}

// The names of the shapes, letters only, as GoogleTest wants them in a test's name.
std::string shape_name(const ::testing::TestParamInfo<Shape>& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    if (*c != ' ') name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(DistinctTotals, CraftedCollisions, ::testing::ValuesIn(kShapes), shape_name);

// The crafted values do meet in one band of homes under their key, a 64th of the table: the
// attack is real.
TEST(KeyedTotals, CraftedValuesShareABandOfHomesUnderTheirKey) {
  const ValueHash known = ValueHash::from(7);
  KeyedTotals<> keyed(100000, known);
  std::vector<int> values = crafted_values(known, kShapes[0], 1000, 12345);
  std::set<int> distinct(values.begin(), values.end());
  EXPECT_EQ(distinct.size(), values.size());
  for (int v : values) {
    EXPECT_EQ(known(v) & kShapes[0].mask, kShapes[0].want);
    EXPECT_EQ(keyed.home(v) / (keyed.buckets() / 64), 0x40000000u >> 26);
  }
}

// Every value of a part shares the top bits of its hash under the parts' key, and a table's
// homes are top bits too: under a key of its own, the part's table spreads its values as the
// single table spreads random values, so that hardly any value lies past its home bucket and
// none overflows. 3 x 10^6 random values, in 2^7 parts of some 23,000 under each key.
TEST(KeyedTotals, EachPartsValuesSpreadOverItsOwnTable) {
  std::mt19937 rng(32);
  std::vector<int> values(3000000);
  for (std::uint64_t seed : {1, 2}) {
    for (int& v : values) v = static_cast<int>(rng());
    PartsProbe probe;
    count_by_parts(values.data(), values.size(), ValueHash::from(seed), kPartSize, &probe);
    ASSERT_EQ(probe.values.size(), 128u);
    for (std::size_t p = 0; p < probe.values.size(); ++p) {
      ASSERT_GT(probe.values[p], 20000u) << "seed " << seed << ", part " << p;
      ASSERT_LE(probe.passed[p], probe.values[p] / 50) << "seed " << seed << ", part " << p;
    }
    EXPECT_EQ(probe.overflowed, 0u) << "seed " << seed;
  }
}

// Values of an arithmetic progression, of many strides and offsets, under each of thousands of
// keys, fill the table like random values under the same keys: summed over the keys, no more
// buckets passed to find them (10% more allowed) and no more values in the overflow map.
TEST(KeyedTotals, ProgressionsSpreadLikeRandomValues) {
  const std::size_t count = 4096;
  const std::uint32_t strides[] = {1, 2, 3, 16, 256, 4096, 65536, 1u << 20, 1000003, 0x80000001u};
  struct Work {
    std::uint64_t passed = 0, overflowed = 0;
  };
  auto fill = [count](const ValueHash& key, auto&& value, Work& work) {
    KeyedTotals<> table(count, key);
    for (std::uint32_t i = 0; i < count; ++i) table.exchange(value(i), [](std::uint32_t w) { return w + 1; });
    work.passed += KeyedTotalsProbe::passed(table);
    work.overflowed += KeyedTotalsProbe::overflowed(table);
  };
  std::mt19937 rng(31);
  Work random;
  std::vector<Work> progression(std::size(strides));
  for (std::uint64_t seed = 0; seed < 2000; ++seed) {
    const ValueHash key = ValueHash::from(seed);
    fill(
        key, [&rng](std::uint32_t) { return static_cast<int>(rng()); }, random);
    for (std::size_t s = 0; s < std::size(strides); ++s) {
      std::uint32_t offset = rng(), stride = strides[s];
      fill(
          key, [offset, stride](std::uint32_t i) { return static_cast<int>(offset + stride * i); }, progression[s]);
    }
  }
  EXPECT_GT(random.passed, 0u);
  for (std::size_t s = 0; s < std::size(strides); ++s) {
    EXPECT_LE(progression[s].passed, random.passed + random.passed / 10) << "stride " << strides[s];
    EXPECT_LE(progression[s].overflowed, random.overflowed) << "stride " << strides[s];
  }
}

}  // namespace
