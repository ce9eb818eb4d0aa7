// step_direct and step_search: each rule's worked examples, random inputs against the rule
// computed from its definition (integers checked never to wrap, a literal walk of the
// candidates), the 64-bit extremes and the rejections, which the two programs share.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../../step/direct_rule.h"
#include "../../step/search_rule.h"
#include "runner.h"
#include "verdicts.h"

namespace {

struct Stair {
  std::int64_t x1, y1, x2, y2, a, b;
  std::string text() const {
    return std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " + std::to_string(y2) + " " +
           std::to_string(a) + " " + std::to_string(b) + "\n";
  }
};

runner::Outcome run_with(const std::string& program, const std::string& input) {
  return runner::run(runner::program(program), "stair", input);
}

std::string fractions(std::int64_t p, std::int64_t q, std::int64_t r, std::int64_t s) {
  return std::to_string(p) + " " + std::to_string(q) + "\n" + std::to_string(r) + " " + std::to_string(s) + "\n";
}

std::int64_t distance(std::int64_t u, std::int64_t v) { return u > v ? u - v : v - u; }

// The direct rule from its definition: the most whole steps of width |a| that fit in dx,
// signed like a (what truncating division gives), and the rise test dy <= k * b. A product
// that would wrap is beyond dx, where the steps are concerned, and a failure in the rise test,
// which |k| < 2^32 and |b| <= 2^31 keep inside 64 bits.
std::string direct_rule(const Stair& s) {
  std::int64_t dx = distance(s.x1, s.x2), width = s.a < 0 ? -s.a : s.a, fit = 0;
  for (std::int64_t step = std::int64_t(1) << 40; step > 0; step >>= 1) {
    std::int64_t reach;
    if (!__builtin_mul_overflow(fit + step, width, &reach) && reach <= dx) fit += step;
  }
  std::int64_t k = s.a < 0 ? -fit : fit, rise;
  if (k == 0) return "-1\n";
  if (__builtin_mul_overflow(k, s.b, &rise)) {
    ADD_FAILURE() << "k * b wraps for " << s.text();
    return "";
  }
  std::int64_t dy = distance(s.y1, s.y2);
  if (dy > rise) return "-1\n";
  return fractions(dx, k, dy, k);
}

// The search rule by walking the candidates one by one; only for inputs where that is short.
std::string search_rule(const Stair& s) {
  std::int64_t step = -1;
  if (s.a <= 1000000) {
    std::int64_t dx = distance(s.x1, s.x2);
    for (step = s.a;; ++step) {
      if (dx % step == 0) break;
      if (step + 1 == 1000001) {
        step = -1;
        break;
      }
    }
  }
  if (step == -1 || s.b <= 0) return "-1\n";
  return fractions(step, 1, 1, 1);
}

struct Row {
  std::string input, output;
};

TEST(StepDirect, WorkedExamples) {
  Row table[] = {
      {"0 0 10 6 3 2", fractions(10, 3, 6, 3)},
      {"0 0 10 7 3 2", "-1\n"},
      {"0 0 12 6 4 2", fractions(12, 3, 6, 3)},
      {"10 0 0 0 3 2", fractions(10, 3, 0, 3)},
      {"0 0 2 1 3 5", "-1\n"},
      {"5 5 5 9 1 1", "-1\n"},
      {"0 0 10 0 5 1", fractions(10, 2, 0, 2)},
      {"0 0 10 0 5 0", fractions(10, 2, 0, 2)},
      {"0 0 65536 1 1 65536", fractions(65536, 65536, 1, 65536)},
      {"0 0 10 0 -3 -1", fractions(10, -3, 0, -3)},
      {"0 0 10 0 -3 1", "-1\n"},
      {"0\n0\t10\r\n6 3 2 and more", fractions(10, 3, 6, 3)},
      {"-2147483648 0 2147483647 0 1 0", fractions(4294967295, 4294967295, 0, 4294967295)},
      {"-2147483648 -2147483648 2147483647 2147483647 1 1", fractions(4294967295, 4294967295, 4294967295, 4294967295)},
      {"-2147483648 0 2147483647 2147483647 -1 -2147483648",
       fractions(4294967295, -4294967295, 2147483647, -4294967295)},
      {"0 0 2147483647 0 -2147483648 5", "-1\n"},
  };
  for (const Row& r : table) EXPECT_TRUE(answered(run_with("step_direct", r.input), r.output)) << r.input;
}

TEST(StepSearch, WorkedExamples) {
  Row table[] = {
      {"0 0 10 6 3 2", fractions(5, 1, 1, 1)},
      {"0 0 10 7 3 2", fractions(5, 1, 1, 1)},
      {"10 0 0 0 3 2", fractions(5, 1, 1, 1)},
      {"0 0 7 0 7 1", fractions(7, 1, 1, 1)},
      {"0 0 0 0 1 1", fractions(1, 1, 1, 1)},
      {"0 0 0 0 1000000 1", fractions(1000000, 1, 1, 1)},
      {"0 0 7 0 1000000 1", "-1\n"},
      {"0 0 10 0 1000001 5", "-1\n"},
      {"0 0 10 0 5 0", "-1\n"},
      {"0 0 10 0 5 1000001", fractions(5, 1, 1, 1)},
      {"0 0 10 0 -3 1", fractions(-2, 1, 1, 1)},
      {"0 0 7 0 -2 1", "-1\n"},
      {"0 0 0 0 -5 1", fractions(-5, 1, 1, 1)},
      // Beyond a short walk: the whole negative range, and distances past 32 bits.
      {"0 0 1 0 -2147483648 1", "-1\n"},
      {"0 0 -2147483648 0 -2147483648 1", fractions(-2147483648, 1, 1, 1)},
      {"0 0 2147483647 0 -2147483648 1", fractions(-2147483647, 1, 1, 1)},
      {"0 0 2147483646 0 -2147483645 1", fractions(-1073741823, 1, 1, 1)},
      {"-2147483648 0 2147483643 0 2 1", "-1\n"},  // the distance is a prime above 10^6
      {"-2147483648 0 2147483647 0 2 1", fractions(3, 1, 1, 1)},
      {"-2147483648 0 2147483647 0 65538 1", fractions(196611, 1, 1, 1)},
      {"-2147483648 0 2145386751 0 -70000 1", fractions(-65521, 1, 1, 1)},
  };
  for (const Row& r : table) EXPECT_TRUE(answered(run_with("step_search", r.input), r.output)) << r.input;
}

// Values near 0 and near the ends of the 32-bit range, mixed.
std::int64_t any_value(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return static_cast<std::int64_t>(rng() % 41) - 20;
    case 1:
      return static_cast<std::int64_t>(rng() % 2001) - 1000;
    case 2:
      return INT_MAX - static_cast<std::int64_t>(rng() % 50);
    default:
      return INT_MIN + static_cast<std::int64_t>(rng() % 50);
  }
}

// The rounds are dealt out to kSolveShares tests, share p checking rounds p, p + kSolveShares,
// ... and, of those with a literal walk (every 20th), the pairs of walks p, p + kSolveShares,
// ..., so that ctest runs them side by side: under emulation the walks take a minute. Every
// share draws every round, so that together they check the very instances of one run.
constexpr int kSolveShares = 8;
class StepSolve : public ::testing::TestWithParam<int> {};

TEST_P(StepSolve, BothMatchTheirRulesOnManyInputs) {
  std::mt19937 rng(29);
  // The literal walk of the search rule costs up to a million steps, so it gets fewer rounds.
  for (int round = 0; round < 50000; ++round) {
    Stair s{any_value(rng), any_value(rng), any_value(rng), any_value(rng), any_value(rng), any_value(rng)};
    if (s.a == 0) s.a = 1;
    const bool ours = round % kSolveShares == GetParam();
    // By pairs of walks: in each pair one has a positive a, the long walk, and one a negative.
    const bool our_walk = round / 40 % kSolveShares == GetParam();
    auto i32 = [](std::int64_t v) { return static_cast<int>(v); };
    if (ours) {
      ASSERT_EQ(step_direct::solve(i32(s.x1), i32(s.y1), i32(s.x2), i32(s.y2), i32(s.a), i32(s.b)), direct_rule(s))
          << s.text();
    }
    if (round % 20) continue;
    s.a =
        round / 20 % 2 ? -static_cast<std::int64_t>(1 + rng() % 3000) : static_cast<std::int64_t>(rng() % 1000100) + 1;
    if (round / 20 % 5 == 0) s.a = 1 + static_cast<std::int64_t>(rng() % 40);
    if (our_walk) {
      ASSERT_EQ(step_search::solve(i32(s.x1), i32(s.x2), i32(s.a), i32(s.b)), search_rule(s)) << s.text();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, StepSolve, ::testing::Range(0, kSolveShares));

// The divisors from the prime factors against those of plain trial division, on numbers that
// trouble a factoring: primes and squares of primes near 2^16 and 2^32, products of two primes
// near 2^16 and of three above 2^10, Carmichael numbers and strong pseudoprimes to base 2 (to 2
// and 7, and to 2, 3, 5 and 7; some with no prime below 2^10), powers, and random values and
// products of random primes.
TEST(StepSearch, DivisorsAreThoseOfTrialDivision) {
  auto by_trial = [](std::uint32_t m) {
    std::vector<std::uint32_t> found;
    for (std::uint64_t d = 1; d * d <= m; ++d)
      if (m % d == 0) {
        found.push_back(static_cast<std::uint32_t>(d));
        if (d * d != m) found.push_back(static_cast<std::uint32_t>(m / d));
      }
    std::sort(found.begin(), found.end());
    return found;
  };
  auto is_prime = [](std::uint32_t m) {
    for (std::uint32_t d = 2; d * d <= m; ++d)
      if (m % d == 0) return false;
    return m > 1;
  };
  std::vector<std::uint32_t> numbers = {1u, 2u, 3u, 4u, 1021u, 1024u, 1031u, 1048573u, 1023u * 1025u,
                                        65521u, 65521u * 65519u, 65521u * 65521u, 65519u * 65519u,
                                        4294967291u, 4294967295u, 2147483648u, 3486784401u /* 3^20 */,
                                        1031u * 1033u * 1039u, 1031u * 1031u * 1031u, 561u, 41041u,
                                        825265u, 321197185u, 2047u, 3277u, 4033u, 4681u, 8321u,
                                        3215031751u, 4294836225u /* 65535^2 */, 3375041u, 115873801u,
                                        2284453u, 5489641u, 15188557u};
  std::mt19937 rng(41);
  auto random_prime = [&](std::uint32_t below) {
    for (;;)
      if (std::uint32_t p = 2 + rng() % (below - 2); is_prime(p)) return p;
  };
  for (int k = 0; k < 120; ++k) {
    numbers.push_back(static_cast<std::uint32_t>(rng()) | 1u);
    numbers.push_back(1 + rng() % 100000);
    std::uint32_t p = random_prime(65536), q = random_prime(static_cast<std::uint32_t>(0xFFFFFFFFu / p));
    numbers.push_back(p * q);
  }
  for (std::uint32_t m : numbers) {
    std::vector<std::uint32_t> got = step_search::divisors(m);
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, by_trial(m)) << m;
  }
}

// Distances whose prime factors lie between 1000 and 2^10, the last primes the trial division
// takes (1009, 1013, 1019, 1021), alone, two or three of them, squared, or beside small primes
// and primes just above 2^10, with candidates from either side of them: each as the walk of the
// candidates gives it, in-process and through the program (at a = 1010, and from below 0).
TEST(StepSearch, PrimeFactorsJustBelow2To10AgreeWithTheWalk) {
  const std::int64_t distances[] = {1009,        1021,        1009 * 1013,     1019 * 1021,     1021 * 1021,
                                    1009 * 1009, 1009 * 1031, 1021 * 1033,     2 * 1021 * 1021, 3 * 1009 * 1013,
                                    1013 * 1019 * 1021,       1021LL * 1021 * 1021 * 3};
  const std::int64_t starts[] = {1,    1000, 1010, 1012,  1014,  1019,  1020,  1021,    1022,
                                 1030, 2100, -1,   -1010, -1013, -1020, -1030, -1100000};
  for (std::int64_t dx : distances) {
    ASSERT_LT(dx, std::int64_t(1) << 32);
    for (std::int64_t a : starts) {
      const Stair s{-2147483648LL, 0, -2147483648LL + dx, 0, a, 1};
      ASSERT_EQ(step_search::solve(static_cast<int>(s.x1), static_cast<int>(s.x2), static_cast<int>(a), 1),
                search_rule(s))
          << s.text();
      if (a == 1010 || a == -1020) {
        EXPECT_TRUE(answered(run_with("step_search", s.text()), search_rule(s))) << s.text();
      }
    }
  }
}

// The runs of each program are dealt out to kRunShares tests, share p running rounds p, p +
// kRunShares, ..., so that ctest runs them side by side (each is a process, under emulation a
// slow one); every share draws every round, so that together they run the same instances.
constexpr int kRunShares = 4;
class StepDirectRuns : public ::testing::TestWithParam<int> {};
class StepSearchRuns : public ::testing::TestWithParam<int> {};

TEST_P(StepDirectRuns, MatchesDefinitionOnRandomInputs) {
  std::mt19937 rng(17);
  for (int round = 0; round < 300; ++round) {
    Stair s{any_value(rng), any_value(rng), any_value(rng), any_value(rng), any_value(rng), any_value(rng)};
    if (s.a == 0) s.a = 1;
    if (round % kRunShares != GetParam()) continue;
    ASSERT_TRUE(answered(run_with("step_direct", s.text()), direct_rule(s))) << s.text();
  }
}

TEST_P(StepSearchRuns, MatchesLiteralWalkOnRandomInputs) {
  std::mt19937 rng(23);
  for (int round = 0; round < 300; ++round) {
    Stair s{any_value(rng), any_value(rng), any_value(rng), any_value(rng), 0, any_value(rng)};
    // Candidates from a short way below 0, or from anywhere up to just past the bound.
    s.a = round % 2 ? -static_cast<std::int64_t>(1 + rng() % 3000) : static_cast<std::int64_t>(rng() % 1000100) + 1;
    if (round % 5 == 0) s.a = 1 + static_cast<std::int64_t>(rng() % 40);
    if (round % kRunShares != GetParam()) continue;
    ASSERT_TRUE(answered(run_with("step_search", s.text()), search_rule(s))) << s.text();
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, StepDirectRuns, ::testing::Range(0, kRunShares));
INSTANTIATE_TEST_SUITE_P(Rounds, StepSearchRuns, ::testing::Range(0, kRunShares));

class StepRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(StepRejects, MalformedInput) {
  const std::string& program = GetParam();
  expect_rejections(
      program, "stair",
      {
          {"", "x1 is missing, expected an integer"},
          {"0 0 10 6 3", "b is missing, expected an integer"},
          {"0 0 ten 6 3 2", "x2 is 'ten', expected an integer"},
          {"0 0 10 6 3 2.5", "b is '2.5', expected an integer"},
          {"0 2147483648 10 6 3 2", "y1 = 2147483648 is out of range, expected -2147483648 to 2147483647"},
          {"0 0 10 -2147483649 3 2", "y2 = -2147483649 is out of range, expected -2147483648 to 2147483647"},
          {"0 0 10 6 0 2", "a = 0, expected a step size other than 0"},
          {"0 0 10 6 -0 2", "a = 0, expected a step size other than 0"},
      });
  expect_file_failures_rejected(program, "stair", "0 0 10 6 3 2\n");
}

INSTANTIATE_TEST_SUITE_P(BothSolvers, StepRejects, ::testing::Values("step_direct", "step_search"));

}  // namespace
