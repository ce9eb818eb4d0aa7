// distinct_totals: the worked examples and closed forms, both counters against an enumeration
// of distinct subsequences, the self-check harness, and the program's reading and rejections.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "../../distinct_totals/count_totals.h"
#include "runner.h"
#include "sequence.h"
#include "verdicts.h"

namespace {

std::int64_t power_mod(std::int64_t base, int e) {
  std::int64_t r = 1;
  for (; e > 0; --e) r = r * base % MOD;
  return r;
}

std::vector<int> iota_from(int first, int count) {
  std::vector<int> v(count);
  for (int i = 0; i < count; ++i) v[i] = first + i;
  return v;
}

// Straight from the definition: every segment, every subset of its positions, the distinct
// value sequences collected in a set (the empty one included).
int brute_force(const std::vector<int>& v) {
  std::int64_t total = 0;
  int len = static_cast<int>(v.size());
  for (int l = 0; l < len; ++l)
    for (int r = l; r < len; ++r) {
      std::set<std::vector<int>> seen;
      int width = r - l + 1;
      for (int mask = 0; mask < (1 << width); ++mask) {
        std::vector<int> sub;
        for (int k = 0; k < width; ++k)
          if (mask >> k & 1) sub.push_back(v[l + k]);
        seen.insert(sub);
      }
      total += static_cast<std::int64_t>(seen.size());
    }
  return static_cast<int>(total % MOD);
}

void load(const std::vector<int>& v) {
  a.clear();
  a.resize(v.size());
  std::copy(v.begin(), v.end(), a.data());
  n = static_cast<int>(v.size());
}

struct Known {
  std::vector<int> seq;
  std::optional<std::int64_t> want;  // nullopt: slowsolve, checked on its own, is the reference
};

TEST(DistinctTotals, WorkedExamplesAndClosedForms) {
  std::vector<Known> table = {
      {{}, 0},
      {{5}, 2},
      {{1, 2}, 8},
      {{1, 1}, 7},
      {{1, 2, 1}, 21},
      {{1, 1, 1}, 16},
      {{3, 1, 3, 2}, 49},
      {{2, 7, 2, 7}, 46},
      {{-3, 0, -3}, 21},
      {{1, 0, 0}, 19},
      {{INT_MIN, INT_MAX, INT_MIN}, 21},
      // n distinct values: 2^(n+2) - 2n - 4; at n = 28 the modulus first takes effect.
      {iota_from(1, 27), (power_mod(2, 29) - 54 - 4 + MOD) % MOD},
      {iota_from(1, 28), ((std::int64_t(1) << 30) - 60) % MOD},
      {iota_from(-1000000, 200), (power_mod(2, 202) - 400 - 4 + MOD) % MOD},
      // n equal values: n(n+1)(n+5)/6.
      {std::vector<int>(3, 9), 16},
      {std::vector<int>(5000, -7), std::int64_t(5000) * 5001 * 5005 / 6 % MOD},
  };
  // A repeat after a long gap subtracts only its latest occurrence's table entry.
  std::vector<int> gap = iota_from(10, 300);
  gap.push_back(10);
  gap.push_back(11);
  table.push_back({gap, std::nullopt});
  for (const Known& k : table) {
    SCOPED_TRACE("n = " + std::to_string(k.seq.size()));
    load(k.seq);
    int slow = slowsolve();
    if (k.want) {
      EXPECT_EQ(slow, *k.want);
    }
    EXPECT_EQ(fastsolve(), slow);
  }
}

TEST(DistinctTotals, BothCountersMatchEnumerationOnRandomSequences) {
  std::mt19937 rng(20261221);
  for (int round = 0; round < 3000; ++round) {
    int len = static_cast<int>(rng() % 11);
    int spread = 1 + static_cast<int>(rng() % 5);
    // Small ranges give frequent repeats; some rounds scatter the same few values over the
    // whole 32-bit range.
    std::vector<int> pool(spread);
    for (int& p : pool) p = round % 3 == 0 ? static_cast<int>(rng()) : static_cast<int>(rng() % 7) - 3;
    std::vector<int> v(len);
    for (int& x : v) x = pool[rng() % spread];
    load(v);
    int want = brute_force(v);
    ASSERT_EQ(slowsolve(), want) << "round " << round;
    ASSERT_EQ(fastsolve(), want) << "round " << round;
  }
}

TEST(DistinctTotals, FastCounterMatchesReferenceOnLongerSequences) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    int len = 50 + static_cast<int>(rng() % 400);
    int spread = 1 + static_cast<int>(rng() % (round % 2 ? 5 : len));
    std::vector<int> v(len);
    for (int& x : v) x = static_cast<int>(rng() % spread) * (round % 4 < 2 ? 1 : 4000000) - 7;
    load(v);
    ASSERT_EQ(fastsolve(), slowsolve()) << "round " << round;
  }
}

TEST(DistinctTotals, RelabellingKeepsTheCountAcrossBothLookupMethods) {
  // Values in 1..labels take a direct table (16 labels the tiny one, 17 the other); the same
  // pattern spread over the 32-bit range takes the hash table. Equal values stay equal, so
  // the count must not change.
  std::mt19937 rng(11);
  for (std::uint32_t labels : {16u, 17u, 64u, 150000u, 3000000u}) {
    std::vector<int> label(labels);
    for (std::uint32_t k = 0; k < labels; ++k)
      label[k] = static_cast<int>(k * 2654435761u);  // an odd multiplier keeps them distinct
    // Past 2^21 elements the count by parts takes over from the keyed table.
    std::vector<int> small(labels > 1000000 ? 2200000 : 200000), spread(small.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
      small[i] = 1 + static_cast<int>(rng() % labels);
      spread[i] = label[small[i] - 1];
    }
    load(small);
    int direct = fastsolve();
    load(spread);
    EXPECT_EQ(fastsolve(), direct) << labels << " labels";
  }
}

// By parts of any size, down to one element, the count is the reference's: many parts put
// each value's occurrences far apart in the array and leave stale words of earlier parts in
// the table.
TEST(DistinctTotals, CountByPartsMatchesTheReference) {
  std::mt19937 rng(13);
  for (int round = 0; round < 400; ++round) {
    int len = 1 + static_cast<int>(rng() % (round % 10 ? 60 : 600));
    int spread = 1 + static_cast<int>(rng() % (round % 2 ? 6 : len));
    std::vector<int> pool(spread);
    for (int& p : pool) p = static_cast<int>(rng());
    std::vector<int> v(len);
    for (int& x : v) x = pool[rng() % spread];
    load(v);
    int want = slowsolve();
    const ValueHash key = ValueHash::from(round);
    for (std::uint64_t part_size : {1, 2, 3, 7, 64, 4096}) {
      std::vector<int> w = v;  // the count overwrites the values
      ASSERT_EQ(count_by_parts(w.data(), w.size(), key, part_size), want)
          << "round " << round << ", parts of " << part_size;
    }
  }
}

// Parts of 64 among 3000 elements: one value throughout, or a few values many times each,
// fill a part past the share and margin it is first given, so the parts are counted first;
// distinct values fit their shares in one pass. Either way the count is the reference's.
TEST(DistinctTotals, CountByPartsPlacesEqualAndDistinctValues) {
  std::mt19937 rng(14);
  std::vector<int> same(3000, 7), distinct(3000), few(3000);
  for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<int>(i * 2654435761u);
  for (int& x : few) x = static_cast<int>(rng() % 40) * 1000003;
  for (const std::vector<int>* v : {&same, &distinct, &few}) {
    load(*v);
    int want = slowsolve();
    std::vector<int> w = *v;
    EXPECT_EQ(count_by_parts(w.data(), w.size(), ValueHash::from(3), 64), want) << (*v)[1];
  }
}

// The run bounds hold at the top of the accepted range: runs of 32 cover 0..2^31 - 1 exactly,
// with no overflow (which the sanitizer build would report).
TEST(DistinctTotals, RunBoundsHoldAtTheTopOfTheRange) {
  for (std::uint64_t count : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(33), std::uint64_t(INT_MAX)}) {
    std::uint64_t runs = 0, covered = 0, last_stop = 0;
    bool contiguous = true;
    for_each_run(count, 32, [&](std::uint64_t start, std::uint64_t stop) {
      contiguous &= start == last_stop && stop > start && stop - start <= 32;
      covered += stop - start;
      last_stop = stop;
      ++runs;
    });
    EXPECT_TRUE(contiguous) << count;
    EXPECT_EQ(covered, count);
    EXPECT_EQ(runs, (count + 31) / 32);
  }
}

TEST(DistinctTotalsStress, SwitchedOffItTouchesNothing) {
  load({4, 4, 2});
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  stress(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{4, 4, 2}));
}

TEST(DistinctTotalsStress, GeneratedCasesStayInRange) {
  for (int round = 0; round < 5000; ++round) {
    gen();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 10);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(n));
    for (int x : a) {
      ASSERT_GE(x, 1);
      ASSERT_LE(x, n);
    }
  }
}

TEST(DistinctTotalsStress, SwitchedOnItCountsCasesUntilStopped) {
  runner::Setup setup;
  setup.limits.time_ms = 1500;
  runner::Outcome o = runner::run(runner::program("distinct_totals_stress_on"), "subsequences", setup);
  EXPECT_TRUE(o.timed_out);
  EXPECT_EQ(o.console, "") << "the counters disagreed";
  std::string want;
  int lines = 0;
  for (; want.size() < o.err.size(); ++lines) want += std::to_string(lines) + "\n";
  EXPECT_GT(lines, 100);
  // The last line may have been cut by the kill.
  EXPECT_EQ(o.err, want.substr(0, o.err.size()));
}

// The report: the fast counter's value " instead of " the reference's, n, the elements; then
// a failing exit status, since a disagreement is a failure.
TEST(DistinctTotalsStress, ReportsADisagreementAndFails) {
  runner::Setup setup;
  setup.limits.time_ms = 5000;
  runner::Outcome o = runner::run(runner::program("distinct_totals_stress_wrong"), "subsequences", setup);
  EXPECT_EQ(o.exit_code, 1) << describe(o);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = o.console.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(o.console.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << o.console;
  std::vector<int> case_values;
  std::istringstream elements(lines[2]);
  for (int x; elements >> x;) case_values.push_back(x);
  EXPECT_EQ(lines[1], "3");
  ASSERT_EQ(case_values.size(), 3u);
  EXPECT_EQ(lines[2], std::to_string(case_values[0]) + " " + std::to_string(case_values[1]) + " " +
                          std::to_string(case_values[2]));
  load(case_values);
  int right = slowsolve();
  EXPECT_EQ(lines[0], std::to_string((right + 1) % MOD) + " instead of " + std::to_string(right));
  // The counter lines on standard error name the cases up to the failing one.
  EXPECT_EQ(o.err.substr(0, 2), "0\n");
}

const std::string kProgram = "distinct_totals";

runner::Outcome run_with(const std::string& input) {
  return runner::run(runner::program(kProgram), "subsequences", input);
}

TEST(DistinctTotalsProgram, AnswersWellFormedInput) {
  struct Case {
    std::string input, output;
  } table[] = {
      {"0\n", "0\n"},
      {"0", "0\n"},
      {"1 5\n", "2\n"},
      {"3 1 2 1\n", "21\n"},
      {"3\n1 2 1\n", "21\n"},
      {"\t 3\r\n -3\n0\n-3", "21\n"},
      {"3 1 2 1 9 9\n", "21\n"},
      {"3 1 2 1 whatever follows\n", "21\n"},
      {"2 +7 007\n", "7\n"},
      {"4 3 1 3 2", "49\n"},
  };
  for (const Case& c : table) EXPECT_TRUE(answered(run_with(c.input), c.output)) << c.input;
}

// A 32-bit processor holds the sequence and the count's one word per element, 8 bytes each, in
// at most 2^31 - 1 bytes: there a larger n is refused as soon as it is read, before any element.
constexpr bool kSmallAddressSpace = sizeof(void*) < 8;
const std::string kBeyondAddressSpace = " is out of range for a 32-bit address space, expected 0 to 268435455";

// A short sequence for n, or on a 32-bit processor the refusal of an n beyond its address space.
std::string short_or_beyond(const std::string& n, bool beyond_32_bits, const std::string& found) {
  if (kSmallAddressSpace && beyond_32_bits) return "n = " + n + kBeyondAddressSpace;
  return "the sequence has " + found + ", fewer than n = " + n;
}

TEST(DistinctTotalsProgram, RejectsMalformedInput) {
  // The sequence is read in steps, the first of 524,288 elements: an element is named by its
  // place in the whole sequence.
  std::string past_the_first_step = "600000";
  for (int k = 0; k < 524289; ++k) past_the_first_step += " 1";
  expect_rejections(
      kProgram, "subsequences",
      {
          {"", "n is missing, expected an integer"},
          {" \n\t", "n is missing, expected an integer"},
          {"x 1", "n is 'x', expected an integer"},
          {"3.0 1 2 3", "n is '3.0', expected an integer"},
          {"+-3 1 2 3", "n is '+-3', expected an integer"},
          {"-1", "n = -1 is out of range, expected 0 to 2147483647"},
          {"2147483648 1", "n = 2147483648 is out of range, expected 0 to 2147483647"},
          {"-2147483649", "n = -2147483649 is out of range, expected 0 to 2147483647"},
          {"-\n3 1 2 3", "n is '-', expected an integer"},
          {"3 1", "the sequence has 1 element, fewer than n = 3"},
          {"2000000000 1 2", short_or_beyond("2000000000", true, "2 elements")},
          {"268435456 1 2", short_or_beyond("268435456", true, "2 elements")},
          {"268435455 1", short_or_beyond("268435455", false, "1 element")},
          {"3 1 2 x", "element 3 (counting from 1) is 'x', expected an integer"},
          {"3 1 2e5 3", "element 2 (counting from 1) is '2e5', expected an integer"},
          {"2 1 99999999999",
           "element 2 (counting from 1) = 99999999999 is out of range, expected -2147483648 to 2147483647"},
          {"2 1 -000000000000000000000000000099999999999",
           "element 2 (counting from 1) = -99999999999 is out of range, expected -2147483648 to 2147483647"},
          {std::string("2 1 \x80\x01"), "element 2 (counting from 1) is '\\x80\\x01', expected an integer"},
          {past_the_first_step + " x", "element 524290 (counting from 1) is 'x', expected an integer"},
      });
}

// Five million elements, 20 MB, are past the size up to which the sequence's storage is
// taken in whole huge pages: every one of them is stored and counted. All are equal, and a
// segment of L equal values has L + 1 distinct subsequences.
TEST(DistinctTotalsProgram, FiveMillionElements) {
  const std::int64_t count = 5000000;
  std::string text = std::to_string(count) + "\n";
  text.reserve(text.size() + 2 * count);
  for (std::int64_t k = 0; k < count; ++k) text += "7 ";
  std::int64_t want = 0;
  for (std::int64_t length = 1; length <= count; ++length) want = (want + (count + 1 - length) * (length + 1)) % MOD;
  EXPECT_TRUE(answered(run_with(text), std::to_string(want) + "\n"));
}

// The hash's key is drawn afresh by every run, so that no file can be aimed at it: two
// processes draw two seeds of its tables (the same two with odds of 2^-64).
TEST(DistinctTotalsProgram, EveryRunDrawsItsOwnHashKey) {
  std::set<std::string> keys;
  for (int run = 0; run < 2; ++run) {
    runner::Outcome o = runner::run(runner::program("distinct_totals_hash_key"), "subsequences", runner::Setup{});
    ASSERT_EQ(o.exit_code, 0) << describe(o);
    ASSERT_EQ(o.console.size(), 17u) << o.console;
    EXPECT_EQ(o.console.find_first_not_of("0123456789abcdef"), 16u) << o.console;
    keys.insert(o.console);
  }
  EXPECT_EQ(keys.size(), 2u);
}

// Under a limit on the address space: the storage for n elements is not taken before they
// are there, so with far less than 2,000,000,000 elements need, the short file is still
// rejected for what it lacks; and running out of memory is a rejection like any other, never
// an uncaught exception: three million elements cannot be held in 12 MiB.
TEST(DistinctTotalsProgram, UnderAnAddressSpaceLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#else
  if (runner::emulated()) GTEST_SKIP() << "an emulator reserves far more address space than the limit";
  std::string three_million = "3000000\n";
  for (int i = 0; i < 3000000; ++i) three_million += "1 ";
  std::string nul_bytes;
  for (int k = 0; k < 24; ++k) nul_bytes += "\\x00";
  struct Case {
    std::string input;
    long limit_mib;
    std::string message;
    unsigned long long hole = 0;  // a sparse tail, which reads as NUL bytes
  } table[] = {
      {"2000000000 1 2\n", 512, "the sequence has 2 elements, fewer than n = 2000000000"},
      {three_million, 12, "not enough memory for the instance"},
      // The sequence grows with what is read, whatever the file's size says.
      {"2147483647 1 2 3 ", 1024, "element 4 (counting from 1) is '" + nul_bytes + "...', expected an integer",
       1ull << 40},
  };
  for (const Case& c : table) {
    runner::Setup setup;
    setup.input = runner::Sparse{c.input, c.hole};
    setup.limits.address_space_mib = c.limit_mib;
    runner::Outcome o = runner::run(runner::program(kProgram), "subsequences", setup);
    EXPECT_TRUE(rejected(o, kProgram, "subsequences.in"));
    EXPECT_EQ(o.err, kProgram + ": subsequences.in: " + c.message + "\n");
  }
  // Growing the sequence never holds two copies of it: 2^21 + 1 elements (8 MiB) are
  // answered in 24 MiB of address space.
  std::string zeros = "2097153\n";
  for (int i = 0; i < 2097153; ++i) zeros += "0 ";
  runner::Setup grown;
  grown.input = zeros;
  grown.limits.address_space_mib = 24;
  EXPECT_TRUE(answered(runner::run(runner::program(kProgram), "subsequences", grown), "125239653\n"));
#endif
}

// n at the top of its range, with every element there (zeros without end through a FIFO):
// refused at once for the address space on a 32-bit processor; elsewhere read until the
// sequence outgrows a limit on the address space, then refused for memory, never a crash.
TEST(DistinctTotalsProgram, TopOfTheRangeIsRefusedForItsMemory) {
  std::string message = "not enough memory for the instance";
  long address_space_mib = 0;
  if (kSmallAddressSpace) {
    message = "n = 2147483647" + kBeyondAddressSpace;
  } else {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP()
        << "the sanitizers reserve far more address space than the limit, without which 2^31 elements are read";
#endif
    if (runner::emulated())
      GTEST_SKIP()
          << "an emulator reserves far more address space than the limit, without which 2^31 elements are read";
    address_space_mib = 64;
  }
  runner::Setup setup;
  std::string zeros;
  for (int k = 0; k < 32768; ++k) zeros += "0 ";
  setup.input = runner::EndlessFifo{"2147483647\n", zeros};  // 64 KiB a write
  setup.limits.address_space_mib = address_space_mib;
  runner::Outcome o = runner::run(runner::program(kProgram), "subsequences", setup);
  EXPECT_TRUE(rejected(o, kProgram, "subsequences.in"));
  EXPECT_EQ(o.err, kProgram + ": subsequences.in: " + message + "\n");
}

// Through a FIFO the reads come in pieces and the file's size is unknown, so the sequence
// grows as it arrives; the answer must be the one counted in-process.
TEST(DistinctTotalsProgram, LargeInstanceThroughAFifo) {
  std::mt19937 rng(44);
  std::vector<int> v(300000);
  for (int& x : v) x = static_cast<int>(rng() % 1000) - 500;
  std::string text = std::to_string(v.size()) + "\n";
  for (int x : v) text += std::to_string(x) + (rng() % 5 ? " " : "\n");
  load(v);
  runner::Setup fifo;
  fifo.input = runner::Fifo{text, {}};
  EXPECT_TRUE(
      answered(runner::run(runner::program(kProgram), "subsequences", fifo), std::to_string(fastsolve()) + "\n"));
}

// A file of many 64 KiB reads of random signed tokens of every length, shifted so that token
// ends fall at many offsets from the end of each read; the program must read every one.
TEST(DistinctTotalsProgram, ManyReadsOfSignedTokens) {
  std::mt19937 rng(45);
  std::vector<int> v(400000);
  for (int& x : v) x = static_cast<int>(rng()) >> (rng() % 32);
  std::string text = std::to_string(v.size()) + "\n";
  for (int x : v) text += std::to_string(x) + (rng() % 5 ? " " : "\n");
  load(v);
  const std::string want = std::to_string(fastsolve()) + "\n";
  for (std::size_t shift : {0, 1, 5, 63, 64, 100, 127, 128, 131}) {
    runner::Setup setup;
    setup.input = std::string(shift, ' ') + text;
    EXPECT_TRUE(answered(runner::run(runner::program(kProgram), "subsequences", setup), want)) << shift;
  }
}

TEST(DistinctTotalsProgram, RejectsMissingInputAndUnwritableOutput) {
  expect_file_failures_rejected(kProgram, "subsequences", "1 5\n");
}

// The summed count from the recurrence of the task's definition, apart from the program's code:
// a segment [l, r] has 2 d[l, r-1] - d[l, p-1] distinct subsequences, the empty one included,
// where p >= l is the last place before r of the value at r (no subtraction when there is
// none). Summed over l <= r, with S(r) the sum for the segments ending at r and d[r, r-1] = 1:
// S(r) = 2 (S(r-1) + 1) - (S(p-1) + 1), the second term only when the value occurred before.
std::int64_t totals_by_recurrence(const std::vector<int>& v) {
  std::vector<std::int64_t> ending(v.size() + 1, 0);  // ending[r]: S(r), from r = 1
  std::unordered_map<int, std::size_t> last;          // each value's last place, from 1
  std::int64_t total = 0;
  for (std::size_t r = 1; r <= v.size(); ++r) {
    std::int64_t s = 2 * (ending[r - 1] + 1) % MOD;
    auto seen = last.find(v[r - 1]);
    if (seen != last.end()) s = (s - ending[seen->second - 1] - 1 + 2 * MOD) % MOD;
    ending[r] = s;
    last[v[r - 1]] = r;
    total = (total + s) % MOD;
  }
  return total;
}

TEST(DistinctTotals, RecurrenceMatchesEnumeration) {
  std::mt19937 rng(47);
  for (int round = 0; round < 300; ++round) {
    std::vector<int> v(rng() % 10);
    for (int& x : v) x = static_cast<int>(rng() % 4);
    ASSERT_EQ(totals_by_recurrence(v), brute_force(v)) << "round " << round;
  }
}

// Hundreds of thousands of values of one and two digits, which the block reader takes a 64-byte
// block at a time, with surplus tokens after the n-th, right after it or past a block of blanks:
// exactly n values are counted wherever in its block the n-th token ends. The same holds where
// the first 2^19 elements (2 MiB) end, which the program reads in one go before the rest. The
// last 200 values before each of those ends have one digit, so that no token there runs past a
// block and the blocks stay where they are; doubling the blanks before the last `shift` of them
// moves the end a byte at a time through the offsets of its block (through all 64 for the n-th
// token, whose end the file's leading blanks put 30000 bytes into a 64 KiB read).
TEST(DistinctTotalsProgram, ShortTokensEndingAtEveryOffsetOfTheirBlock) {
  std::mt19937 rng(48);
  const std::size_t n = 530000, surplus = 100, ends[] = {std::size_t(1) << 19, n};
  // Whether count tokens, or up to `within` more, reach one of the ends.
  auto near_an_end = [&](std::size_t count, std::size_t within) {
    for (std::size_t end : ends)
      if (count < end && count + within >= end) return true;
    return false;
  };
  std::vector<int> v(n + surplus);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<int>(rng() % (near_an_end(k, 199) ? 10 : 100));
  const std::string want = std::to_string(totals_by_recurrence(std::vector<int>(v.begin(), v.begin() + n))) + "\n";
  for (std::size_t gap : {1, 64}) {
    for (std::size_t shift = 0; shift < 64; ++shift) {
      std::string text = std::to_string(n) + "\n";
      for (std::size_t k = 0; k < v.size(); ++k) {
        text += std::to_string(v[k]);
        if (k + 1 == n) {
          const std::size_t end = text.size() - 1, read = 1 << 16;
          text.insert(0, std::string((30000 + read - end % read) % read, ' '));
        }
        const bool at_an_end = k + 1 == ends[0] || k + 1 == n;
        text += std::string(at_an_end ? gap : near_an_end(k + 1, shift) ? 2 : 1, ' ');
      }
      runner::Setup setup;
      setup.input = text + "\n";
      EXPECT_TRUE(answered(runner::run(runner::program(kProgram), "subsequences", setup), want))
          << "shift " << shift << ", gap " << gap;
    }
  }
}

}  // namespace
