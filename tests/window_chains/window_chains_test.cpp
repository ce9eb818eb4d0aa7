// window_chains: the worked examples, random words against an enumeration of the chains
// (in-process, and through the program), long words fed in random pieces and the reduction
// case against an exact count, the reduction through both twins of the wide product, the
// twins of the digit reading, block patterns and product on the same bytes, the rejections.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../common/wide.h"
#include "../../window_chains/chain_count.h"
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

// The fast path's terms fit the lanes' 32-bit operands: a word that starts from the largest
// counts the fast path takes adds at most a count per digit, and from there 1 + k mm times
// any block's inner product stays below 2^32, the counts stay clear of the inner product's
// bits, and the term reads back as that factor.
TEST(WindowChainsSolve, FastPathTermsStayBelow2To32) {
  namespace wc = window_chains;
  const std::uint64_t start = (std::uint64_t(1) << (wc::kSmallBits - 1)) - 1;
  ASSERT_EQ((start * wc::kOneA + start) & wc::kLargeStart, 0u);
  ASSERT_NE((start * wc::kOneA + start + 1) & wc::kLargeStart, 0u);
  ASSERT_NE(((start + 1) * wc::kOneA + start) & wc::kLargeStart, 0u);
  const std::uint64_t most = start + wc::kGroup;
  const std::uint64_t counts = most * wc::kOneA + most;
  ASSERT_LT(most, 1u << 16);
  for (unsigned pattern = 0; pattern < wc::kPatterns; ++pattern) {
    const wc::Blocks::Block block = wc::kBlocks.at(pattern);
    std::uint64_t inner = block.inner();
    ASSERT_EQ(block.term, block.pre | inner << 16);
    std::uint64_t factor = (1 + (most + (block.pre >> 32)) * (most + (block.pre & 0xFFFF))) * inner;
    ASSERT_LT(factor, std::uint64_t(1) << 32);
    ASSERT_EQ(wc::term_factor(counts + block.term), factor);
    for (std::uint64_t part : {block.pre, block.next}) ASSERT_LE((part >> 32) + (part & 0xFFFFFFFFu), 8u);
  }
}

template <class Twin>
class ProductTwins : public ::testing::Test {};
TYPED_TEST_SUITE(ProductTwins, window_chains::product::Twins::In<::testing::Types>);

template <class Twin>
class DigitsTwins : public ::testing::Test {};
TYPED_TEST_SUITE(DigitsTwins, window_chains::digits::Twins::In<::testing::Types>);

template <class Twin>
class PatternTwins : public ::testing::Test {};
TYPED_TEST_SUITE(PatternTwins, window_chains::patterns::Twins::In<::testing::Types>);

const char kNoAvx2[] = "this processor has no AVX2: the twin is compiled, not run";

// Every twin of the product takes the same terms to the same lanes as the portable one, and
// the lanes give the product that % gives: terms at the fast path's limits and factors below
// MOD, 0 among them, in two takes (an odd or even count of rows each), the second from the
// lanes the first left.
template <class Twin>
void product_agrees_with_portable_and_percent() {
  namespace wc = window_chains;
  std::mt19937_64 rng(21);
  const std::uint64_t most = (std::uint64_t(1) << (wc::kSmallBits - 1)) - 1 + wc::kGroup;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::uint64_t> terms(wc::kLanes * (1 + rng() % 40));
    std::uint64_t want = 1;
    for (std::uint64_t& term : terms) {
      std::uint64_t factor;
      if (rng() % 2) {
        std::uint64_t k = rng() % 3 ? rng() % 8 : most, mm = rng() % 3 ? 1 + rng() % 8 : most;
        std::uint64_t inner = (rng() % 4 ? 1 : 1 + rng() % wc::kBlocks.widest_inner);
        term = k << 32 | inner << 16 | mm;
        factor = (1 + k * mm) * inner;
      } else {
        factor = round % 10 == 0 && rng() % 50 == 0 ? 0 : rng() % 1000000007u;
        term = wc::term_of(factor);
      }
      ASSERT_EQ(wc::term_factor(term), factor);
      want = want * (factor % 1000000007u) % 1000000007u;
    }
    wc::Lanes portable, twin;
    std::size_t first = wc::kLanes * (rng() % (terms.size() / wc::kLanes + 1));
    wc::product::Portable::take(portable, terms.data(), first);
    wc::product::Portable::take(portable, terms.data() + first, terms.size() - first);
    Twin::take(twin, terms.data(), first);
    Twin::take(twin, terms.data() + first, terms.size() - first);
    for (std::size_t k = 0; k < wc::kLanes; ++k) ASSERT_EQ(twin.lane[k], portable.lane[k]) << round;
    EXPECT_EQ(twin.steps, portable.steps);
    EXPECT_EQ(wc::lanes_value(twin, [](std::uint64_t x) { return x % 1000000007u; }), want);
  }
}

TYPED_TEST(ProductTwins, AgreeWithPortableAndPercent) {
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  product_agrees_with_portable_and_percent<TypeParam>();
}

// Every twin of the digit reading gives the same bits and finds the same first byte that is
// not a digit, wherever it is, as a byte-by-byte reading does; the bytes beside '0' and '1'
// ('/', '2', '0' and '1' with the top bit, 'p', 'q') are among those put in.
TYPED_TEST(DigitsTwins, AgreeWithAByteByByteReading) {
  namespace wc = window_chains;
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  std::mt19937 rng(22);
  const char near[] = {'/', '2', static_cast<char>(0xB0), static_cast<char>(0xB1), 'p', 'q', ' ', '\0'};
  for (int round = 0; round < 3000; ++round) {
    std::size_t groups = 1 + rng() % 6;
    std::string bytes(groups * wc::kGroupBytes, '0');
    for (char& c : bytes) c = rng() % 2 ? '1' : '0';
    std::size_t want = bytes.size();
    if (round % 4 != 0) {
      want = rng() % bytes.size();
      bytes[want] = near[rng() % sizeof near];
      if (rng() % 2) bytes[want + rng() % (bytes.size() - want)] = near[rng() % sizeof near];
    }
    std::vector<std::uint64_t> bits(groups, 0);
    ASSERT_EQ(TypeParam::take(bytes.data(), groups, bits.data()), want) << round;
    for (std::size_t i = 0; i < want / wc::kGroupBytes; ++i)
      for (std::size_t k = 0; k < wc::kGroupBytes; ++k)
        ASSERT_EQ(bits[i] >> k & 1, static_cast<std::uint64_t>(bytes[i * wc::kGroupBytes + k] & 1)) << round;
  }
}

// Every twin of the block patterns gives each block of each word its ten digits, the two
// before it from the word before for block 0, for any count of words (the vector twins'
// rests too), and writes nothing past them.
TYPED_TEST(PatternTwins, AgreeWithTheDigitsOfEachBlock) {
  namespace wc = window_chains;
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  std::mt19937_64 rng(24);
  for (int round = 0; round < 2000; ++round) {
    std::size_t count = 1 + rng() % 11;
    std::vector<std::uint64_t> words(count + 1);
    for (std::uint64_t& w : words) w = round % 5 ? rng() : rng() & rng() & rng();
    std::vector<std::uint16_t> at(wc::kBlocksPerGroup * (count + 1), 0xFFFF);
    TypeParam::take(words.data() + 1, count, at.data());
    for (std::size_t i = 0; i < count; ++i)
      for (int block = 0; block < wc::kBlocksPerGroup; ++block) {
        // Digit 8 block - 2 + k of word i + 1, from the word before where it is below 0.
        unsigned want = 0;
        for (int k = 0; k < 10; ++k) {
          int digit = wc::kWidth * block - 2 + k;
          std::uint64_t from = digit < 0 ? words[i] >> (64 + digit) : words[i + 1] >> digit;
          want |= static_cast<unsigned>(from & 1) << k;
        }
        ASSERT_EQ(at[wc::kBlocksPerGroup * i + block], want) << round << " " << i << " " << block;
      }
    for (std::size_t k = wc::kBlocksPerGroup * count; k < at.size(); ++k) ASSERT_EQ(at[k], 0xFFFF) << round;
  }
}

// Long stretches without a C (runs of ones, 01 repeated) take the counts past the fast
// path's limit and back: fed in pieces, the count still agrees with the count by first window.
TEST(WindowChainsSolve, LongStretchesAgreeWithCountByFirstWindow) {
  std::mt19937 rng(23);
  for (int round = 0; round < 8; ++round) {
    std::string w = round % 2 ? "11" : "01";
    while (w.size() < 6000) {
      std::size_t len = 100 + rng() % 3000;
      switch (rng() % 3) {
        case 0:
          w += "0" + std::string(len, '1');
          break;
        case 1:
          for (std::size_t i = 0; i < len / 2; ++i) w += "01";
          break;
        default:
          for (std::size_t i = 0; i < len / 8; ++i) w += rng() % 3 ? '1' : '0';
      }
    }
    window_chains::ChainCount count;
    for (std::size_t at = 0; at < w.size();) {
      std::size_t len = std::min<std::size_t>(w.size() - at, 1 + rng() % 3000);
      count.feed(w.data() + at, len);
      at += len;
    }
    int n = static_cast<int>(w.size());
    long long want = chains_by_first_window<long long>(w, n, [](long long x) { return x % 1000000007; });
    ASSERT_EQ(count.result(), want) << round;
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

// The count from the right, a position at a time: dp[i] is 0 where d[i+1] is not 1, else 1
// plus the total of dp over the positions beyond i+1 with the other digit; linear, for long
// words.
int chains_from_the_right(const std::string& w) {
  const long long mod = 1000000007;
  long long total[2] = {0, 0}, next = 0;  // next: dp[i+1]
  for (int i = static_cast<int>(w.size()) - 2; i >= 0; --i) {
    int d = w[i] - '0', after = w[i + 1] - '0';
    long long dp = 0;
    if (after == 1) {
      dp = (total[1 - d] + 1) % mod;
      if (d != after) dp = (dp - next + mod) % mod;
    }
    total[d] = (total[d] + dp) % mod;
    next = dp;
  }
  return static_cast<int>(w.size() >= 2 ? next : 0);
}

// Counts far past the fast path's limits and past 2^16 and 2^32 in a factor: long runs of
// ones, long stretches of 01 between them, fed in pieces, against the count from the right.
TEST(WindowChainsSolve, HugeCountsAgreeWithTheCountFromTheRight) {
  std::mt19937 rng(24);
  for (int round = 0; round < 2000; ++round) {
    std::string w;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 14); i < n; ++i) w += rng() % 3 ? '1' : '0';
    ASSERT_EQ(chains_from_the_right(w), enumerate_chains(w, static_cast<int>(w.size()))) << w;
  }
  const std::size_t lengths[] = {1023, 1024, 1025, 2047, 2048, 2049, 65535, 65536, 70000, 200000};
  for (std::size_t ones : lengths)
    for (std::size_t pairs : lengths) {
      if (ones + pairs > 300000 && rng() % 4) continue;
      std::string w = rng() % 2 ? "01" : "11";
      for (int k = 0; k < 2; ++k) {
        w += "0" + std::string(ones, '1');
        for (std::size_t i = 0; i < pairs; ++i) w += "01";
        w += "1";
        for (int i = 0; i < 100; ++i) w += rng() % 2 ? '1' : '0';
      }
      window_chains::ChainCount count;
      for (std::size_t at = 0; at < w.size();) {
        std::size_t len = std::min<std::size_t>(w.size() - at, 1 + rng() % 70000);
        count.feed(w.data() + at, len);
        at += len;
      }
      ASSERT_EQ(count.result(), chains_from_the_right(w)) << ones << " " << pairs;
    }
}

// "011" repeated puts a C in every block, so every block of a batch of groups writes a term:
// 60,000 digits fill the terms to their room once, in the program's one read as in one piece,
// and 49,246 (the first group, three batches and 30 digits) end with the room full.
TEST(WindowChains, TermsOfEveryBlockFillTheirRoom) {
  std::string repeated;
  while (repeated.size() < 60000) repeated += "011";
  for (std::size_t n : {std::size_t(60000), std::size_t(49246)}) {
    const std::string w = repeated.substr(0, n);
    const int want = chains_from_the_right(w);
    EXPECT_EQ(window_chains::solve(w), want) << n;
    EXPECT_TRUE(answered(run_with(std::to_string(n) + "\n" + w + "\n"), answer_line(want))) << n;
  }
}

// A factor 1 + k mm past 2^32 from counts of which one stays below the fast path's limit: after
// a C (the one at position 5; the first three digits only set the row) mm = 1023 from a run of
// ones, then k = 4,200,000 from 01 repeated; then the other way round, mm past 2^16 and k = 1023.
// The fast path must be left on either count.
TEST(WindowChains, AFactorPast2To32FromOneLargeCount) {
  const std::size_t k = 4200000, mm = 1023;
  ASSERT_GT(1 + k * std::uint64_t(mm), std::uint64_t(1) << 32);
  std::mt19937 rng(25);
  std::string w = "01011" + std::string(mm - 1, '1');
  w.reserve(2 * k + 200000);
  for (std::size_t i = 0; i < k; ++i) w += "01";
  w += "1";
  for (std::size_t i = 0; i < 1023; ++i) w += "01";
  w += "1" + std::string(70000, '1');
  for (std::size_t i = 0; i < 1023; ++i) w += "01";
  w += "1";
  for (int i = 0; i < 100; ++i) w += rng() % 2 ? '1' : '0';
  const int want = chains_from_the_right(w);
  window_chains::ChainCount count;
  for (std::size_t at = 0; at < w.size();) {
    std::size_t len = std::min<std::size_t>(w.size() - at, 1 + rng() % 70000);
    count.feed(w.data() + at, len);
    at += len;
  }
  EXPECT_EQ(count.result(), want);
  EXPECT_TRUE(answered(run_with(std::to_string(w.size()) + "\n" + w + "\n"), answer_line(want)));
}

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

// A bad byte past the first read of 64 KiB, or past the first batch of groups in a later read,
// is named by its position from the word's start.
TEST(WindowChains, RejectsABadByteFarIntoTheWordByItsPosition) {
  std::mt19937 rng(26);
  std::string w(200000, '0');
  for (char& c : w) c = rng() % 2 ? '1' : '0';
  auto with = [&](std::size_t position, char c) {
    std::string bad = w;
    bad[position - 1] = c;
    return "200000\n" + bad + "\n";
  };
  expect_rejections(kProgram, "binary",
                    {
                        {with(70000, '2'), "the word has '2' at position 70000 (counting from 1), expected 0 or 1"},
                        {with(100000, '2'), "the word has '2' at position 100000 (counting from 1), expected 0 or 1"},
                        {with(140000, 'x'), "the word has 'x' at position 140000 (counting from 1), expected 0 or 1"},
                        {with(70000, ' '), "the word has 69999 digits, fewer than n = 200000"},
                    });
}

TEST(WindowChains, RejectsMissingInputAndUnwritableOutput) {
  expect_file_failures_rejected(kProgram, "binary", "2 01\n");
}

}  // namespace
