// cycle_timed and cycle_bounded: worked examples, both solvers against a brute force on the
// texts (in-process and through the programs) and each other, their shared rejections, the
// twins of their meeting scan. Answers below 99 never depend on the clock, read after 99
// applications; larger ones come from texts of a few letters, far inside the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../../cycle/bounded_solve.h"
#include "../../cycle/meet_scan.h"
#include "../../cycle/timed_solve.h"
#include "long_cycles.h"
#include "runner.h"
#include "verdicts.h"

namespace {

const std::string kShift = "bcdefghijklmnopqrstuvwxyza";
const std::string kIdentity = "abcdefghijklmnopqrstuvwxyz";

std::string applied(const std::string& go, std::string text, int times) {
  for (int k = 0; k < times; ++k)
    for (char& c : text) c = go[c - 'a'];
  return text;
}

std::string every_letter(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return text;
}

// From the definition: apply the substitution to the first text, up to 1300 times, until
// its first n letters equal the second's.
int brute_force(const std::string& go, int n, std::string s, const std::string& t) {
  if (n <= 0) return 0;
  s.resize(n);
  for (int count = 0; count <= 1300; ++count) {
    if (s == t.substr(0, n)) return count;
    s = applied(go, s, 1);
  }
  return -1;
}

std::string instance(const std::string& go, int n, const std::string& s, const std::string& t) {
  return go + "\n" + std::to_string(n) + "\n" + s + "\n" + t + "\n";
}

runner::Outcome run_with(const std::string& program, const std::string& input) {
  return runner::run(runner::program(program), "maniac", input);
}

// The timed solver ends its lines, the bounded one does not.
std::string expected(const std::string& program, int answer) {
  return std::to_string(answer) + (program == "cycle_bounded" ? "" : "\n");
}

struct Row {
  std::string input;
  int answer;
};

const std::vector<Row>& shared_examples() {
  static const std::vector<Row> rows = {
      {instance(kShift, 3, "abc", "cde"), 2},
      {instance(kShift, 1, "a", "z"), 25},
      {instance(kShift, 3, "abc", "abc"), 0},
      {kIdentity + "\n0\n\n\n", 0},
      {kIdentity + "\n0\n", 0},
      {kIdentity + "\n-5\nabc\nxyz\n", 0},
      {instance(kShift, 2, "abx", "bcy"), 1},
      {instance(kShift, 3, "aba", "bcb"), 1},
      {instance(kShift, 3, "abc", "cdeQQ"), 2},
      {kShift + "xyz\r\n3\r\nabc\r\ncde\r\n", 2},
      {instance(long_cycles(), 4, "aeju", applied(long_cycles(), "aeju", 99)), 99},
      {instance(long_cycles(), 4, "aeju", applied(long_cycles(), "aeju", 100)), 100},
      {instance(long_cycles(), 5, "zaejq", applied(long_cycles(), "zaejq", 1260)), 1260},
      {instance(long_cycles(), 5, "zaejq", applied(long_cycles(), "zaejq", 1259)), 1259},
      {instance(long_cycles(), 1001, every_letter(1001), applied(long_cycles(), every_letter(1001), 1260)), 1260},
      // Never reachable: answered after 1261 failed comparisons, or at once by the bounded solver.
      {instance(kIdentity, 1, "a", "b"), -1},
      {instance(kShift, 2, "aa", "ab"), -1},
      {instance(kShift, 2, "ab", "b?"), -1},
  };
  return rows;
}

class BothSolvers : public ::testing::TestWithParam<std::string> {};

TEST_P(BothSolvers, WorkedExamples) {
  const std::string& program = GetParam();
  for (const Row& r : shared_examples())
    EXPECT_TRUE(answered(run_with(program, r.input), expected(program, r.answer))) << r.input;
}

TEST(CycleTimed, FirstTextMayFollowNOnItsLine) {
  EXPECT_TRUE(answered(run_with("cycle_timed", kShift + "\n2 ab\nbc\n"), "1\n"));
  EXPECT_TRUE(answered(run_with("cycle_timed", kShift + "\n2\n\n   ab\nbc"), "1\n"));
}

TEST(CycleBounded, ItemsMaySpreadOverLinesInAnyWay) {
  EXPECT_TRUE(answered(run_with("cycle_bounded", kShift + " 3 abc cde"), "2"));
  EXPECT_TRUE(answered(run_with("cycle_bounded", "\n\t" + kShift + "\n\n3\n\nabc cde\n"), "2"));
}

struct Random {
  std::string go, s, t;
  int n;
};

// Permutations of long cycles and arbitrary functions; second texts are images of the first
// (so mostly reachable), now and then with one letter changed.
Random random_instance(std::mt19937& rng, int round) {
  Random r;
  if (round % 3 == 0) {
    r.go.resize(26);
    for (char& c : r.go) c = static_cast<char>('a' + rng() % 26);
  } else {
    std::string order = kIdentity;
    std::shuffle(order.begin(), order.end(), rng);
    r.go.assign(26, ' ');
    for (int start = 0; start < 26;) {
      int len = std::min<int>(26 - start, 1 + static_cast<int>(rng() % 9));
      for (int k = 0; k < len; ++k) r.go[order[start + k] - 'a'] = order[start + (k + 1) % len];
      start += len;
    }
  }
  r.n = round % 4 ? 1 + static_cast<int>(rng() % 12) : 32 + static_cast<int>(rng() % 150);
  for (int i = 0; i < r.n + static_cast<int>(rng() % 3); ++i) r.s += static_cast<char>('a' + rng() % 26);
  r.t = applied(r.go, r.s, static_cast<int>(rng() % 1300));
  if (rng() % 8 == 0) r.t[rng() % r.n] = static_cast<char>('a' + rng() % 26);
  return r;
}

TEST(CycleSolve, BothMatchBruteForce) {
  std::mt19937 rng(77);
  for (int round = 0; round < 4000; ++round) {
    Random r = random_instance(rng, round);
    if (round % 16 == 0) r.t[rng() % r.n] = "?A{`"[rng() % 4];  // never reached
    int want = brute_force(r.go, r.n, r.s, r.t);
    std::uint8_t go[26];
    for (int c = 0; c < 26; ++c) go[c] = static_cast<std::uint8_t>(r.go[c] - 'a');
    std::string s = r.s.substr(0, r.n), t = r.t.substr(0, r.n);
    ASSERT_EQ(cycle_timed::solve(go, s, t, [] { return std::clock_t(0); }), want) << round;
    ASSERT_EQ(cycle_bounded::solve(go, s, t), want) << round;
  }
}

// Both solvers' passes over texts that arrive in pieces of any sizes, where letters first occur
// late, a letter may have to become two anywhere, or many letters face other letters or bytes
// other than a-z all over the text: the pieces are scanned and gone through again, position by
// position, where the scan finds a difference.
TEST(CycleSolve, PassesInPiecesMatchBruteForce) {
  std::mt19937 rng(41);
  for (int round = 0; round < 60; ++round) {
    Random r = random_instance(rng, round);
    const int n = 2000 + static_cast<int>(rng() % 8000);
    // The letters come in over the text: at first only a few, the last ones near its end.
    std::string order = kIdentity;
    std::shuffle(order.begin(), order.end(), rng);
    r.s.clear();
    for (int i = 0; i < n; ++i) {
      int known = std::min(26, 1 + 26 * i / n + (round % 2 ? 0 : 20));
      r.s += order[rng() % known];
    }
    r.t = applied(r.go, r.s, static_cast<int>(rng() % 40));
    if (round % 3 == 0) {
      int at = static_cast<int>(rng() % n);
      r.t[at] = static_cast<char>('a' + (r.t[at] - 'a' + 1 + rng() % 25) % 26);
    }
    if (round % 5 == 1)
      for (int at = static_cast<int>(rng() % 50); at < n; at += 1 + static_cast<int>(rng() % 100))
        r.t[at] = rng() % 4 ? static_cast<char>('a' + rng() % 26) : '?';
    std::uint8_t go[26];
    for (int c = 0; c < 26; ++c) go[c] = static_cast<std::uint8_t>(r.go[c] - 'a');
    cycle_bounded::Images images;
    cycle_timed::Pairs pairs;
    for (int at = 0; at < n;) {
      int len = std::min(n - at, 1 + static_cast<int>(rng() % (round % 4 ? 3000 : 20)));
      std::string_view a = std::string_view(r.s).substr(at, len), b = std::string_view(r.t).substr(at, len);
      cycle_bounded::meet(images, a, b);
      cycle_timed::meet(pairs, a, b);
      at += len;
    }
    const int want = brute_force(r.go, n, r.s, r.t);
    ASSERT_EQ(cycle_bounded::solve(go, images), want) << round;
    ASSERT_EQ(cycle_timed::solve(go, pairs, [] { return std::clock_t(0); }), want) << round;
  }
}

// The meeting scan from its definition, a position at a time.
std::size_t first_unexpected_slowly(const char* s, const char* t, std::size_t size, const std::uint8_t expect[32]) {
  for (std::size_t p = 0; p < size; ++p)
    if (cycle::target_of(t[p]) != expect[cycle::letter_of(s[p])]) return p;
  return size;
}

// Each case of the scan's twins on the same bytes: stretches of every length up to a few
// hundred bytes and some of thousands, at any alignment, where each letter faces its expected
// target but for a few positions anywhere; now and then a first text of any bytes, or a table
// with unmet letters, whose every occurrence is unexpected; the second text with bytes other
// than a-z. twin(s, t, size, expect) is compared with the scan from the definition.
template <class Twin>
void expect_scan_as_defined(Twin&& twin) {
  std::mt19937 rng(5);
  std::vector<char> s(6000 + 64), t(6000 + 64);
  for (int round = 0; round < 20000; ++round) {
    std::uint8_t expect[32];
    for (std::uint8_t& e : expect)
      e = round % 3 == 0 && rng() % 5 == 0 ? cycle::kUnmet : static_cast<std::uint8_t>(rng() % 27);
    const std::size_t size = round % 10 ? rng() % 300 : rng() % 6000, at = rng() % 64;
    const bool any_bytes = round % 7 == 0;
    for (std::size_t p = at; p < at + size; ++p) {
      s[p] = any_bytes ? static_cast<char>(rng()) : static_cast<char>('a' + rng() % 26);
      std::uint8_t want = expect[cycle::letter_of(s[p])];
      t[p] = want < 26 ? static_cast<char>('a' + want) : "?A{`\n\x80\xff"[rng() % 7];
    }
    for (int k = static_cast<int>(rng() % 4); k > 0 && size > 0; --k) t[at + rng() % size] = static_cast<char>(rng());
    ASSERT_EQ(twin(&s[at], &t[at], size, expect), first_unexpected_slowly(&s[at], &t[at], size, expect)) << round;
  }
}

template <class Twin>
class MeetScanTwins : public ::testing::Test {};
TYPED_TEST_SUITE(MeetScanTwins, cycle::Twins::In<::testing::Types>);

TYPED_TEST(MeetScanTwins, TwinMatchesTheDefinition) {
  if (!TypeParam::usable()) GTEST_SKIP() << "this processor has no AVX2: the twin is compiled, not run";
  expect_scan_as_defined(TypeParam::first_unexpected);
}

TEST(MeetScan, ProgramsScanMatchesTheDefinition) { expect_scan_as_defined(cycle::first_unexpected); }

// The clock is read before the comparison of iteration 100, 200, ...: with it run out, a
// target 99 applications away is still answered, one 100 away is not.
TEST(CycleSolve, TimedSolverStopsAtTheFirstReadingOfASpentClock) {
  std::string go = long_cycles();
  std::uint8_t table[26];
  for (int c = 0; c < 26; ++c) table[c] = static_cast<std::uint8_t>(go[c] - 'a');
  auto spent = [] { return cycle_timed::kBudget; };
  const std::string s = "aeju", t99 = applied(go, s, 99), t100 = applied(go, s, 100);
  EXPECT_EQ(cycle_timed::solve(table, s, t99, spent), 99);
  EXPECT_EQ(cycle_timed::solve(table, s, t100, spent), -1);
  EXPECT_EQ(cycle_timed::solve(table, s, t100, [] { return std::clock_t(0); }), 100);
}

// The rounds are dealt out to kCompareShares tests, share p running rounds p, p +
// kCompareShares, ..., so that ctest runs them side by side. Every share draws every round, so
// that together they run the very instances of one run.
constexpr int kCompareShares = 4;
class CycleSolvers : public ::testing::TestWithParam<int> {};

TEST_P(CycleSolvers, MatchBruteForceAndEachOther) {
  std::mt19937 rng(31);
  for (int round = 0; round < 300; ++round) {
    Random r = random_instance(rng, round);
    if (round % kCompareShares != GetParam()) continue;
    std::string input = instance(r.go, r.n, r.s, r.t);
    int want = brute_force(r.go, r.n, r.s, r.t);
    runner::Outcome bounded = run_with("cycle_bounded", input);
    ASSERT_TRUE(answered(bounded, expected("cycle_bounded", want))) << input;
    runner::Outcome timed = run_with("cycle_timed", input);
    ASSERT_TRUE(answered(timed, expected("cycle_timed", want))) << input;
    ASSERT_EQ(*timed.out, *bounded.out + "\n") << input;
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, CycleSolvers, ::testing::Range(0, kCompareShares));

TEST_P(BothSolvers, RejectsMalformedInput) {
  const std::string& program = GetParam();
  std::string too_long(1000001, 'a');
  expect_rejections(
      program, "maniac",
      {
          {"", "the substitution has 0 bytes, fewer than 26"},
          {"abc\n1\na\na\n", "the substitution has 3 bytes, fewer than 26"},
          {kShift.substr(0, 25) + "\n1\na\na\n", "the substitution has 25 bytes, fewer than 26"},
          {"bcdefghijklmnopqrstuvwxyzA\n1\na\nb\n", "the substitution has 'A' at position 26 (counting from 1), expected a letter a-z"},
          {"bcdefghijklm\xe9opqrstuvwxyza\n1\na\nb\n",
           "the substitution has '\\xe9' at position 13 (counting from 1), expected a letter a-z"},
          {kShift + "\n", "n is missing, expected an integer"},
          {kShift + "\nx\na\nb\n", "n is 'x', expected an integer"},
          {kShift + "\n99999999999\na\nb\n", "n = 99999999999 is out of range, expected -2147483648 to 2147483647"},
          {kShift + "\n-\n3\nabc\ncde\n", "n is '-', expected an integer"},
          {kShift + "\n1e2\nabc\ncde\n", "n is '1e2', expected an integer"},
          {kShift + "\n3abc\ncde\n", "n is '3abc', expected an integer"},
          {std::string(1000001, 'a') + "\n1\na\nb\n", "the substitution has more than 1000000 bytes"},
          {instance(kShift, 3, "abc", "bc"), "the second text has 2 bytes, fewer than n = 3"},
          {instance(kShift, 3, "ab", "bcd"), "the first text has 2 bytes, fewer than n = 3"},
          {kShift + "\n3\n", "the first text has 0 bytes, fewer than n = 3"},
          {instance(kShift, 3, "aBc", "bcd"), "the first text has 'B' at position 2 (counting from 1), expected a letter a-z"},
          {instance(kShift, 2, too_long, "bc"), "the first text has more than 1000000 bytes"},
          {instance(kShift, 2, "ab", too_long), "the second text has more than 1000000 bytes"},
      });
  expect_file_failures_rejected(program, "maniac", instance(kShift, 1, "a", "b"));
}

// Texts of many read buffers: what decides the answer lies far from the start, in the
// first or the second text, or after the first n letters, where it must not count.
TEST_P(BothSolvers, LongTextsAreReadToTheirEnds) {
  const std::string& program = GetParam();
  std::mt19937 rng(9);
  const int n = 300000;
  std::string s(n, 'a');
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  const std::string t = applied(kShift, s, 5);
  // The letter z first occurs near the end, and first faces its image there.
  std::string late = s;
  for (char& c : late) c = c == 'z' ? 'y' : c;
  late[290000] = late[299990] = 'z';
  EXPECT_TRUE(answered(run_with(program, instance(kShift, n, late, applied(kShift, late, 5))), expected(program, 5)));
  std::string late_two = applied(kShift, late, 5);
  late_two[299990] = 'a';  // and must become two
  EXPECT_TRUE(answered(run_with(program, instance(kShift, n, late, late_two)), expected(program, -1)));
  std::string two_images = t, foreign = t, bad_first = s;
  two_images[n - 1] = kShift[two_images[n - 1] - 'a'];  // that letter of s must now become two
  foreign[250000] = '?';
  bad_first[200000] = '?';
  EXPECT_TRUE(answered(run_with(program, instance(kShift, n, s, t)), expected(program, 5)));
  EXPECT_TRUE(answered(run_with(program, instance(kShift, n, s + "zz", t + "ab")), expected(program, 5)));
  std::string crlf = kShift + "\r\n" + std::to_string(n) + "\r\n" + s + "\r\n" + t + "\r\n";
  EXPECT_TRUE(answered(run_with(program, crlf), expected(program, 5)));
  EXPECT_TRUE(answered(run_with(program, instance(kShift, n, s, two_images)), expected(program, -1)));
  EXPECT_TRUE(answered(run_with(program, instance(kShift, n, s, foreign)), expected(program, -1)));
  expect_rejections(
      program, "maniac",
      {{instance(kShift, n, bad_first, t), "the first text has '?' at position 200001 (counting from 1), expected a letter a-z"},
       {instance(kShift, n, bad_first, t.substr(0, n - 1)),
        "the second text has 299999 bytes, fewer than n = 300000"}});
}

// With n at most 0 the answer is 0 and nothing after n is read: not a text too long to be
// one, nor a FIFO whose writer has sent n and waits.
TEST_P(BothSolvers, NothingAfterAnNOfZeroIsRead) {
  const std::string& program = GetParam();
  const std::string too_long(1000001, 'a');
  for (const char* n : {"0", "-5"})
    EXPECT_TRUE(
        answered(run_with(program, kShift + "\n" + n + "\n" + too_long + "\n" + too_long + "\n"), expected(program, 0)))
        << n;
  runner::Setup held;
  held.input = runner::HeldFifo{kShift + "\n0\n"};
  held.limits.time_ms = 5000;
  EXPECT_TRUE(answered(runner::run(runner::program(program), "maniac", held), expected(program, 0)));
}

// The first text is stored as long as it is, up to the longest a text may be, whatever n
// says: under a limit on the address space far below n bytes, a short first text is still
// rejected for being short.
TEST_P(BothSolvers, AHugeNTakesNoStorageOfItsOwn) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#else
  if (runner::emulated()) GTEST_SKIP() << "an emulator reserves far more address space than the limit";
  const std::string& program = GetParam();
  runner::Setup limited;
  limited.input = instance(kShift, 2000000000, "abc", "cde");
  limited.limits.address_space_mib = 512;
  runner::Outcome o = runner::run(runner::program(program), "maniac", limited);
  EXPECT_TRUE(rejected(o, program, "maniac.in"));
  EXPECT_EQ(o.err, program + ": maniac.in: the first text has 3 bytes, fewer than n = 2000000000\n");
#endif
}

// No text is longer than 10^6 letters, so an n above that is refused whatever the first text
// holds: none, a few letters, all the letters a text may have (with a second text that would
// answer 5 were only the stored letters compared), or one more than that.
TEST_P(BothSolvers, AnNAboveTheLongestTextIsRefused) {
  const std::string& program = GetParam();
  std::mt19937 rng(3);
  std::string longest(1000000, 'a');
  for (char& c : longest) c = static_cast<char>('a' + rng() % 26);
  const std::string image = applied(kShift, longest, 5);
  for (const char* n : {"1000001", "2147483647"}) {
    const std::string head = kShift + "\n" + n + "\n", fewer = ", fewer than n = " + std::string(n);
    expect_rejections(program, "maniac",
                      {
                          {head, "the first text has 0 bytes" + fewer},
                          {head + "\n\n", "the first text has 0 bytes" + fewer},
                          {head + "abc\ncde\n", "the first text has 3 bytes" + fewer},
                          {head + longest.substr(1) + "\n" + image + "\n", "the first text has 999999 bytes" + fewer},
                          {head + longest + "\n" + image + "\n", "the first text has 1000000 bytes" + fewer},
                          {head + longest + "\n" + image + "b\n", "the first text has 1000000 bytes" + fewer},
                          {head + longest + "a\n" + image + "b\n", "the first text has more than 1000000 bytes"},
                      });
  }
}

// An item kept while it comes in two reads is kept whole and in order: a substitution item of
// 46 letters, or a first text of 46 letters with n = 30, whose first 20 bytes come in one read
// and the next 26 in another, so that what is kept ends inside the second read and the rest of
// it is passed over.
TEST_P(BothSolvers, AKeptItemSplitAcrossReadsIsCopiedExactly) {
  const std::string& program = GetParam();
  const std::string go = long_cycles(), tail = "zyxwvutsrqponmlkjihg";
  const std::string whole = every_letter(26), s = every_letter(46);
  struct Split {
    std::string read, next, rest;  // the three reads
    int answer;
  } table[] = {
      {(go + tail).substr(0, 20), (go + tail).substr(20), "\n26\n" + whole + "\n" + applied(go, whole, 5) + "\n",
       brute_force(go, 26, whole, applied(go, whole, 5))},
      {go + "\n30\n" + s.substr(0, 20), s.substr(20), "\n" + applied(go, s.substr(0, 30), 7) + "\n",
       brute_force(go, 30, s, applied(go, s.substr(0, 30), 7))},
  };
  for (const Split& split : table) {
    ASSERT_EQ(split.next.size(), 26u);
    runner::Setup fifo;
    fifo.input = runner::Fifo{split.read, {split.next, split.rest}};
    EXPECT_TRUE(answered(runner::run(runner::program(program), "maniac", fifo), expected(program, split.answer)))
        << split.read;
  }
}

INSTANTIATE_TEST_SUITE_P(Maniac, BothSolvers, ::testing::Values("cycle_timed", "cycle_bounded"));

}  // namespace
