// window_chains: the worked examples, random words against an enumeration of the chains
// (in-process, and through the program), long words fed in random pieces and the reduction
// case against an exact count, the reduction through both twins of the wide product, and the
// rejections.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../common/wide.h"
#include "../window_chains/chain_count.h"
#include "runner.h"
#include "verdicts.h"

namespace {

const std::string kProgram = "window_chains";

runner::Outcome run_with(const std::string& input) { return runner::run(runner::program(kProgram), "binary", input); }

std::string answer_line(long long count) { return std::to_string(count) + "\n"; }

// Walks every chain: windows (p, p+1) within the first n digits, the first at 0, each
// ending in 1, each starting two or more after the last and with the other first digit.
long long enumerate_chains(const std::string& w, int n) {
  std::function<long long(int)> chains_from = [&](int p) {
    long long total = 1;  // the chain that ends with this window
    for (int q = p + 2; q + 1 < n; ++q)
      if (w[q + 1] == '1' && w[q] != w[p]) total += chains_from(q);
    return total;
  };
  return n >= 2 && w[1] == '1' ? chains_from(0) : 0;
}

// The same count by first window, from the right, in any arithmetic that reduce() keeps in
// range: exact in 128 bits for a short word, modulo 1000000007 for a long one.
template <class Number, class Reduce>
Number chains_by_first_window(const std::string& w, int n, Reduce reduce) {
  std::vector<Number> from(n, 0);
  for (int p = n - 2; p >= 0; --p) {
    if (w[p + 1] != '1') continue;
    from[p] = 1;
    for (int q = p + 2; q + 1 < n; ++q)
      if (w[q + 1] == '1' && w[q] != w[p]) from[p] = reduce(from[p] + from[q]);
  }
  return n >= 2 ? from[0] : 0;
}

TEST(WindowChains, WorkedExamples) {
  struct Case {
    std::string input;
    long long want;
  } table[] = {
      {"1 0", 0},       {"1 1", 0},       {"2 10", 0},           {"5 10111", 0},
      {"2 01", 1},      {"2 11", 1},      {"2 00", 0},           {"4 0111", 2},
      {"4 1101", 2},    {"7 0111111", 5}, {"10 0111011101", 10}, {"6 111111", 1},
      {"7 0101010", 1}, {"3 0111", 1},    {"4\n0111\n", 2},      {" \t4\r\n\n  0111  trailing", 2},
      {"3 011x", 1},    {"+4 0111", 2},
  };
  for (const Case& c : table) EXPECT_TRUE(answered(run_with(c.input), answer_line(c.want))) << c.input;
}

TEST(WindowChainsSolve, MatchesEnumerationOnEveryShortWord) {
  for (int n = 1; n <= 14; ++n)
    for (int bits = 0; bits < (1 << n); ++bits) {
      std::string w;
      for (int i = 0; i < n; ++i) w += bits >> i & 1 ? '1' : '0';
      ASSERT_EQ(window_chains::solve(w), enumerate_chains(w, n)) << w;
    }
}

// The reduction by a multiply agrees with %, through either twin of the wide product, also
// where its quotient comes out one short (the last three values) and at the ends of the range.
TEST(WindowChainsSolve, ReductionByMultiplyMatchesRemainder) {
  std::mt19937_64 rng(3);
  std::vector<std::uint64_t> xs = {0,
                                   1,
                                   1000000006,
                                   1000000007,
                                   1000000008,
                                   ~std::uint64_t(0),
                                   18446744073127207608u,
                                   18446744072127207601u,
                                   18446744071127207594u};
  for (int k = 0; k < 100000; ++k) xs.push_back(rng() >> (rng() % 64));
  for (std::uint64_t x : xs) {
    ASSERT_EQ(window_chains::reduced<wide::Portable>(x), x % 1000000007u) << x;
    ASSERT_EQ(window_chains::reduced(x), x % 1000000007u) << x;
  }
}

// However the digits arrive, in pieces of any sizes, the count is the same. Each piece comes
// in a buffer of its own with the wrong digit on either side of it, as the reader's buffer
// holds other bytes there, so a read outside a piece changes the count.
// The rounds are dealt out to kPieceShares tests, share p counting rounds p, p + kPieceShares,
// ..., so that ctest runs them side by side; every share draws every round's word and pieces,
// so that together they count the very words and pieces of one run.
constexpr int kPieceShares = 4;
class WindowChainsPieces : public ::testing::TestWithParam<int> {};

TEST_P(WindowChainsPieces, OfAnySizeGiveTheCountByFirstWindow) {
  std::mt19937 rng(12);
  auto flipped = [](char c) { return static_cast<char>(c ^ 1); };
  for (int round = 0; round < 600; ++round) {
    const bool ours = round % kPieceShares == GetParam();
    // Now and then a word long enough for many stretches of blocks, in pieces of thousands.
    bool long_word = round % 50 == 0;
    int n = long_word ? 9000 + static_cast<int>(rng() % 1000) : 1 + static_cast<int>(rng() % (round % 3 ? 60 : 4000));
    std::string w;
    for (int i = 0; i < n; ++i) w += rng() % 3 ? '1' : '0';
    window_chains::ChainCount count;
    for (std::size_t at = 0; at < w.size();) {
      // The first piece's length goes through every value mod 8 and beyond a block.
      std::size_t most = at == 0 ? 1 + round % 20 : rng() % (long_word ? 5000 : round % 2 ? 3 : 40);
      std::size_t len = std::min<std::size_t>(w.size() - at, most);
      if (!ours) {
        at += len;
        continue;
      }
      std::string piece = std::string(1, at > 0 ? flipped(w[at - 1]) : '1') + w.substr(at, len) +
                          std::string(1, at + len < w.size() ? flipped(w[at + len]) : '1');
      count.feed(piece.data() + 1, len);
      at += len;
    }
    if (!ours) continue;
    long long want = chains_by_first_window<long long>(w, n, [](long long x) { return x % 1000000007; });
    ASSERT_EQ(count.result(), want) << w;
  }
}

INSTANTIATE_TEST_SUITE_P(WindowChainsSolve, WindowChainsPieces, ::testing::Range(0, kPieceShares));

// The carried row stays below 2^64 between reductions even when the block whose column sums
// are widest repeats: carried from entries just below MOD, where no product or sum may wrap.
TEST(WindowChainsSolve, CarriedEntriesStayBelow2To64BetweenReductions) {
  const auto& blocks = window_chains::kBlocks;
  ASSERT_GE(blocks.per_reduction, 1);
  for (const auto& block : blocks.table) {
    std::uint64_t r[3] = {1000000006, 1000000006, 1000000006};
    for (int step = 0; step < blocks.per_reduction; ++step) {
      std::uint64_t out[3] = {};
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
          std::uint64_t term;
          ASSERT_FALSE(__builtin_mul_overflow(r[k], std::uint64_t{block.m[k][c]}, &term));
          ASSERT_FALSE(__builtin_add_overflow(out[c], term, &out[c]));
        }
      for (int c = 0; c < 3; ++c) r[c] = out[c];
    }
  }
}

// The rounds are dealt out to kWordShares tests, share p running rounds p, p + kWordShares,
// ..., so that ctest runs them side by side; every share draws every round's word, so that
// together they run the very words of one run.
constexpr int kWordShares = 4;
class WindowChainsWords : public ::testing::TestWithParam<int> {};

TEST_P(WindowChainsWords, MatchEnumerationOnRandomWords) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    int n = 1 + static_cast<int>(rng() % 17);
    std::string w;
    for (int i = 0; i < n; ++i) w += rng() % 4 ? '1' : '0';
    if (round % 3 == 0) w += rng() % 2 ? "01" : "x";  // characters after the n-th are ignored
    if (round % kWordShares != GetParam()) continue;
    std::string input = std::to_string(n) + (round % 2 ? "\n" : " ") + w + "\n";
    ASSERT_TRUE(answered(run_with(input), answer_line(enumerate_chains(w, n)))) << input;
  }
}

INSTANTIATE_TEST_SUITE_P(WindowChains, WindowChainsWords, ::testing::Range(0, kWordShares));

// A count in two words, exact while it stays below 2^128; enough for chains_by_first_window.
struct Exact {
  std::uint64_t high = 0, low = 0;
  Exact(std::uint64_t v = 0) : low(v) {}  // implicit: the counts start from 0 and 1
  Exact operator+(const Exact& o) const {
    Exact sum;
    sum.low = low + o.low;
    sum.high = high + o.high + (sum.low < low);
    return sum;
  }
  // Modulo m < 2^32, a 32-bit half at a time from the top.
  std::uint64_t mod(std::uint64_t m) const {
    std::uint64_t r = 0;
    for (std::uint64_t half : {high >> 32, high & 0xFFFFFFFFu, low >> 32, low & 0xFFFFFFFFu})
      r = ((r << 32) | half) % m;
    return r;
  }
};

TEST(WindowChains, ReducesTheExactCount) {
  std::string w;
  for (int k = 0; k < 25; ++k) w += "0111";
  Exact exact = chains_by_first_window<Exact>(w, 100, [](Exact x) { return x; });
  ASSERT_TRUE(exact.high > 0 || exact.low > 1000000006);
  ASSERT_LT(exact.high, std::uint64_t(1) << 36);  // below 2^100, far from overflowing, so truly exact
  long long want = static_cast<long long>(exact.mod(1000000007));
  EXPECT_TRUE(answered(run_with("100\n" + w + "\n"), answer_line(want)));
  EXPECT_EQ(window_chains::solve(w), want);
}

TEST(WindowChains, MatchesCountByFirstWindowOnLongWords) {
  std::mt19937 rng(9);
  for (int round = 0; round < 30; ++round) {
    std::string w;
    int n = 20 + static_cast<int>(rng() % 3000);
    for (int i = 0; i < n; ++i) w += rng() % 3 ? '1' : '0';
    long long want = chains_by_first_window<long long>(w, n, [](long long x) { return x % 1000000007; });
    ASSERT_TRUE(answered(run_with(std::to_string(n) + "\n" + w + "\n"), answer_line(want))) << n;
  }
}

TEST(WindowChains, RejectsMalformedInput) {
  expect_rejections(kProgram, "binary",
                    {
                        {"", "n is missing, expected an integer"},
                        {"x 01", "n is 'x', expected an integer"},
                        {"99999999999 01", "n = 99999999999 is out of range, expected 1 to 2147483647"},
                        {"0 01", "n = 0 is out of range, expected 1 to 2147483647"},
                        {"-4 0111", "n = -4 is out of range, expected 1 to 2147483647"},
                        {"2147483647 0101", "the word has 4 digits, fewer than n = 2147483647"},
                        {"5", "the word has 0 digits, fewer than n = 5"},
                        {"5 \n", "the word has 0 digits, fewer than n = 5"},
                        {"5 011", "the word has 3 digits, fewer than n = 5"},
                        {"5 01 11", "the word has 2 digits, fewer than n = 5"},
                        {"4 0121", "the word has '2' at position 3 (counting from 1), expected 0 or 1"},
                        {std::string("3 0\0"
                                     "1",
                                     6),
                         "the word has '\\x00' at position 2 (counting from 1), expected 0 or 1"},
                        {"2 \xff"
                         "1",
                         "the word has '\\xff' at position 1 (counting from 1), expected 0 or 1"},
                    });
}

TEST(WindowChains, RejectsMissingInputAndUnwritableOutput) {
  expect_file_failures_rejected(kProgram, "binary", "2 01\n");
}

}  // namespace
