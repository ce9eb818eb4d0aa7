// The reader's fast paths (common/vector_twins.h, the block converters of common/int_token.h):
// on the same random bytes, every twin the build compiles gives what a byte-by-byte reading
// from the definition gives: masks, scans, a block's token values, the block converters'
// tokens, values and stopping points; the processor check the run-time choice goes by, and
// the twin every unit takes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "../../common/int_token.h"
#include "../../common/vector_twins_avx2.h"
#include "../../common/wide.h"
#include "../../cycle/meet_scan.h"
#include "../../distinct_totals/bucket_lanes.h"
#include "../../distinct_totals/value_range.h"
#include "../../window_chains/chain_count.h"
#include "../../window_chains/digit_bits.h"
#include "../../window_chains/factor_product.h"
#include "runner.h"

namespace {

using taskfile::kScan;

template <class Twin>
class Twins : public ::testing::Test {};
TYPED_TEST_SUITE(Twins, taskfile::Twins::In<::testing::Types>);

// Why a twin is skipped: the programs choose Avx2 only on a processor that has AVX2 with BMI1 and
// BMI2.
const char* const kNoAvx2 = "this processor lacks AVX2 or BMI1 and BMI2, so the programs never run this twin";

const std::string kSpaces = " \t\n\v\f\r";

// Random bytes shaped like task files: tokens of every length from 1 to 20, signed or not,
// separated by every kind of white space, with now and then a byte that no token holds
// (0x80 and above among them). The reading starts at a random offset, so a block may begin
// or end anywhere in a token.
class Bytes {
 public:
  explicit Bytes(unsigned seed) : rng_(seed) {}

  std::string text(std::size_t size) {
    std::string s;
    while (s.size() < size) {
      unsigned kind = rng_() % 16;
      if (kind == 0) s += rng_() % 2 ? '-' : '+';
      int len = 1 + static_cast<int>(rng_() % (rng_() % 2 ? 2 : 20));
      for (int k = 0; k < len; ++k) s += static_cast<char>('0' + rng_() % 10);
      if (kind == 1) s += odd();
      if (kind == 2) s.insert(s.size() - len, 1, '-');
      int gap = 1 + static_cast<int>(rng_() % 3);
      for (int k = 0; k < gap; ++k) s += kSpaces[rng_() % kSpaces.size()];
    }
    return s;
  }
  std::size_t below(std::size_t k) { return rng_() % k; }

 private:
  char odd() {
    const std::string others = std::string("x/:\x00\x08\x0e\x1f\x7f", 8);
    return rng_() % 2 ? others[rng_() % others.size()] : static_cast<char>(0x80 + rng_() % 128);
  }
  std::mt19937 rng_;
};

std::uint64_t space_mask_by_bytes(const char* p) {
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < kScan; ++k) mask |= std::uint64_t(taskfile::is_space(p[k])) << k;
  return mask;
}

// The tokens of a block as the definition reads them: runs of non-space bytes that end in
// the block (the byte after the block tells whether the last one runs on).
struct Token {
  std::size_t start, end;  // [start, end) from the block's start
};

std::vector<Token> tokens_of(const char* base) {
  std::vector<Token> tokens;
  std::size_t k = 0;
  while (k < kScan) {
    while (k < kScan && taskfile::is_space(base[k])) ++k;
    std::size_t start = k;
    while (k < kScan + 1 && !taskfile::is_space(base[k])) ++k;
    if (k > start && k <= kScan) tokens.push_back({start, k});
  }
  return tokens;
}

std::int64_t value_of(const char* p, std::size_t len) {
  bool negative = *p == '-';
  std::int64_t v = 0;
  for (std::size_t k = negative; k < len; ++k) v = v * 10 + (p[k] - '0');
  return negative ? -v : v;
}

bool digits_only(const char* p, std::size_t len) {
  for (std::size_t k = 0; k < len; ++k)
    if (!taskfile::is_digit(p[k])) return false;
  return len > 0;
}

// What a converter's result must be: nothing taken, or the first `taken` tokens of the block
// with their values and the position after them; and for a block of the converter's own shape,
// the tokens wanted.
struct Converted {
  std::uint64_t taken = 0, stop = 0;
  std::vector<int> values;
  bool operator==(const Converted& o) const { return taken == o.taken && stop == o.stop && values == o.values; }
};

// Room for a block's values and one more, filled with a value no converter stores there: a
// converter may use its room as it likes, but never a place past it (at the end of what is wanted,
// that is past the caller's array).
constexpr int kUntouched = INT_MIN + 12345;
std::vector<int> out_with_room() { return std::vector<int>(kScan + 1, kUntouched); }
::testing::AssertionResult untouched_past(const std::vector<int>& out, std::uint64_t room) {
  for (std::size_t k = room; k < out.size(); ++k)
    if (out[k] != kUntouched) return ::testing::AssertionFailure() << "stored at " << k << ", past a room of " << room;
  return ::testing::AssertionSuccess();
}

template <class Set>
Converted short_of(const char* base, std::uint64_t room, int lo, int hi) {
  Converted c;
  std::vector<int> out = out_with_room();
  c.taken = taskfile::short_tokens<Set>(base, Set::classes(base).space, out.data(), room, lo, hi, c.stop);
  if (c.taken) ++c.stop;  // from the last byte to the position after it
  EXPECT_TRUE(untouched_past(out, room));
  c.values.assign(out.begin(), out.begin() + static_cast<long>(c.taken));
  return c;
}

template <class Set>
Converted long_of(const char* base, std::uint64_t room, int lo, int hi) {
  Converted c;
  std::vector<int> out = out_with_room();
  c.taken =
      taskfile::long_tokens<Set>(base, Set::classes(base), out.data(), room, typename Set::Tokens(lo, hi), c.stop);
  EXPECT_TRUE(untouched_past(out, room));
  c.values.assign(out.begin(), out.begin() + static_cast<long>(c.taken));
  return c;
}

// The definition's answer for short_tokens: every token byte of the block a digit, no token longer
// than two digits, all values possible within lo..hi, and room for every token that ends in the
// block (a last one running on past it is not taken).
Converted short_by_bytes(const char* base, std::uint64_t room, int lo, int hi) {
  Converted c;
  const std::vector<Token> tokens = tokens_of(base);  // those that end in the block
  std::vector<Token> bytes = tokens;
  if (!taskfile::is_space(base[kScan - 1]) && !taskfile::is_space(base[kScan])) {
    std::size_t start = kScan - 1;
    while (start > 0 && !taskfile::is_space(base[start - 1])) --start;
    bytes.push_back({start, kScan});  // the bytes in the block of one that runs on past it
  }
  std::size_t longest = 0;
  for (const Token& t : bytes) {
    if (!digits_only(base + t.start, t.end - t.start)) return c;
    longest = std::max(longest, t.end - t.start);
  }
  if (lo > 0 || hi < 99 || longest > 2 || tokens.empty() || tokens.size() > room) return c;
  for (const Token& t : tokens) c.values.push_back(static_cast<int>(value_of(base + t.start, t.end - t.start)));
  c.taken = tokens.size();
  c.stop = tokens.back().end;
  return c;
}

// The definition's answer for long_tokens: every non-space byte of the block a digit or a
// '-' that starts a longer token; then the first tokens, as many as there is room for, each
// of one to ten digits and within lo..hi.
Converted long_by_bytes(const char* base, std::uint64_t room, int lo, int hi) {
  Converted c;
  std::vector<Token> tokens = tokens_of(base);
  if (tokens.empty()) return c;
  for (std::size_t k = 0; k < kScan; ++k) {
    char b = base[k];
    bool starts = k == 0 || taskfile::is_space(base[k - 1]);
    if (taskfile::is_space(b) || taskfile::is_digit(b)) continue;
    if (b != '-' || !starts || taskfile::is_space(base[k + 1])) return c;
  }
  for (const Token& t : tokens) {
    if (c.taken == room) break;
    std::size_t len = t.end - t.start, digits = len - (base[t.start] == '-');
    if (digits == 0 || digits > 10) return {};
    std::int64_t v = value_of(base + t.start, len);
    if (v < lo || v > hi) return {};
    c.values.push_back(static_cast<int>(v));
    ++c.taken;
    c.stop = t.end;
  }
  return c;
}

// A block with room before it, as the reader's buffer has, and the bytes from `text`.
struct Block {
  explicit Block(const std::string& text, std::size_t from) {
    std::memset(storage, 'Z', sizeof storage);
    std::memcpy(storage + taskfile::kReadsBefore, text.data() + from, taskfile::kReadsAfter);
  }
  const char* base() const { return storage + taskfile::kReadsBefore; }
  char storage[taskfile::kReadsBefore + taskfile::kReadsAfter];
};

TYPED_TEST(Twins, MasksAndValues) {
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  Bytes bytes(1);
  for (int round = 0; round < 20000; ++round) {
    std::string text = bytes.text(200);
    std::size_t from = bytes.below(100);
    const char* p = text.data() + from;
    std::uint64_t digit = 0, minus = 0;
    for (std::size_t k = 0; k < kScan; ++k) {
      digit |= std::uint64_t(taskfile::is_digit(p[k])) << k;
      minus |= std::uint64_t(p[k] == '-') << k;
    }
    const taskfile::ByteClasses classes = TypeParam::classes(p);
    ASSERT_EQ(classes.space, space_mask_by_bytes(p));
    ASSERT_EQ(classes.digit, digit);
    ASSERT_EQ(classes.minus, minus);
    std::uint8_t pairs[kScan];
    ASSERT_EQ(TypeParam::digits_and_pairs(p, pairs), digit);
    for (std::size_t k = 0; k < kScan; ++k) {
      unsigned before = k > 0 && taskfile::is_digit(p[k - 1]) ? static_cast<unsigned char>(p[k - 1]) - '0' : 0;
      ASSERT_EQ(pairs[k], static_cast<std::uint8_t>(static_cast<unsigned char>(p[k]) - '0' + 10 * before)) << k;
    }
  }
  // Digit runs of every length, each ending at every offset from the start of the bytes.
  for (int round = 0; round < 2000; ++round) {
    std::string run(32, '0');
    for (char& c : run) c = static_cast<char>('0' + bytes.below(10));
    for (unsigned len = 1; len <= 10; ++len) {
      const char* end = run.data() + 16 + bytes.below(16);
      std::uint64_t want = static_cast<std::uint64_t>(value_of(end - len, len));
      ASSERT_EQ(TypeParam::digits_value(end, len), want);
    }
  }
}

TYPED_TEST(Twins, BlockConvertersAgreeWithTheDefinition) {
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  Bytes bytes(2);
  // Ranges that take every value, cut into the one- and two-digit ones, or into longer ones.
  const int ranges[][2] = {{INT_MIN, INT_MAX}, {0, 99},  {0, 98},  {1, 99}, {-5000000, 5000000},
                           {0, INT_MAX},       {0, 999}, {0, 998}, {1, 999}};
  std::size_t short_taken = 0, long_taken = 0;
  for (int round = 0; round < 60000; ++round) {
    // Every fourth text holds one- and two-digit tokens only, as small values do.
    std::string text = bytes.text(200);
    if (round % 4 == 0)
      for (char& c : text)
        if (!taskfile::is_digit(c) && !taskfile::is_space(c)) c = '7';
    if (round % 4 == 0)
      for (std::size_t k = 2; k < text.size(); ++k)
        if (taskfile::is_digit(text[k]) && taskfile::is_digit(text[k - 1]) && taskfile::is_digit(text[k - 2]))
          text[k] = kSpaces[k % kSpaces.size()];
    // And every fourth after the second, tokens of one to three digits, which the long tokens'
    // converter takes.
    if (round % 4 == 2)
      for (char& c : text)
        if (!taskfile::is_digit(c) && !taskfile::is_space(c)) c = '4';
    if (round % 4 == 2)
      for (std::size_t k = 3; k < text.size(); ++k)
        if (taskfile::is_digit(text[k]) && taskfile::is_digit(text[k - 1]) && taskfile::is_digit(text[k - 2]) &&
            taskfile::is_digit(text[k - 3]))
          text[k] = kSpaces[k % kSpaces.size()];
    Block block(text, bytes.below(100));
    const auto& range = ranges[bytes.below(std::size(ranges))];
    std::uint64_t room = bytes.below(4) ? 64 : 1 + bytes.below(33);
    Converted want_short = short_by_bytes(block.base(), room, range[0], range[1]);
    Converted want_long = long_by_bytes(block.base(), room, range[0], range[1]);
    ASSERT_EQ(short_of<TypeParam>(block.base(), room, range[0], range[1]), want_short) << text;
    ASSERT_EQ(long_of<TypeParam>(block.base(), room, range[0], range[1]), want_long) << text;
    short_taken += want_short.taken;
    long_taken += want_long.taken;
  }
  // Both shapes met often enough for the comparison to mean something.
  EXPECT_GT(short_taken, 50000u);
  EXPECT_GT(long_taken, 50000u);
}

// The values of a block's plain tokens, as plain_tokens finds them, from each twin's Tokens: every
// value's low 32 bits as the definition reads it, and whether all lie in the range, over ranges
// that cut through the values.
TYPED_TEST(Twins, TokenValuesAgreeWithTheDefinition) {
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  Bytes bytes(3);
  const int ranges[][2] = {{INT_MIN, INT_MAX}, {-5000000, 5000000}, {0, INT_MAX}, {-99, 0}, {7, 7}};
  std::size_t blocks = 0, outside = 0;
  for (int round = 0; round < 60000; ++round) {
    // Plain tokens only, of 1 to 10 digits, signed or not, after any white space.
    std::string text;
    while (text.size() < 200) {
      if (bytes.below(2)) text += '-';
      for (std::size_t k = 0, len = 1 + bytes.below(10); k < len; ++k) text += static_cast<char>('0' + bytes.below(10));
      for (std::size_t k = 0, gap = 1 + bytes.below(3); k < gap; ++k) text += kSpaces[bytes.below(kSpaces.size())];
    }
    Block block(text, bytes.below(100));
    taskfile::PlainTokens found;
    const std::uint64_t room = bytes.below(4) ? 64 : 1 + bytes.below(33);
    if (!taskfile::plain_tokens(block.base(), taskfile::Portable::classes(block.base()), room, found)) continue;
    const auto& range = ranges[bytes.below(5)];
    std::vector<int> want;
    bool inside = true;
    for (const Token& t : tokens_of(block.base())) {
      if (want.size() == room) break;
      std::int64_t v = value_of(block.base() + t.start, t.end - t.start);
      inside &= v >= range[0] && v <= range[1];
      want.push_back(static_cast<int>(static_cast<std::uint32_t>(v)));
    }
    std::vector<int> out = out_with_room();
    int* stored = out.data();
    ASSERT_EQ(typename TypeParam::Tokens(range[0], range[1]).values(block.base(), found, stored), inside) << text;
    ASSERT_EQ(std::vector<int>(out.data(), stored), want) << text;
    ASSERT_TRUE(untouched_past(out, want.size())) << text;
    ++blocks;
    outside += !inside;
  }
  // Blocks in and out of the range met often enough for the comparison to mean something.
  EXPECT_GT(blocks - outside, 5000u);
  EXPECT_GT(outside, 5000u);
}

TYPED_TEST(Twins, Scans) {
  if (!TypeParam::usable()) GTEST_SKIP() << kNoAvx2;
  std::mt19937 rng(8);
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 40, 'a');
    for (char& c : s) c = rng() % 8 ? static_cast<char>('a' + rng() % 26) : static_cast<char>(rng());
    if (round % 3 == 0) {
      // Long runs of good bytes, now and then one byte of any value anywhere in them.
      s.assign(rng() % 300, '0');
      for (char& c : s) c = static_cast<char>((round % 2 ? '0' : 'a') + rng() % 2);
      if (!s.empty() && rng() % 2) s[rng() % s.size()] = static_cast<char>(rng());
    }
    bool digits = round % 2;
    char lo = digits ? '0' : 'a', hi = digits ? '1' : 'z';
    std::size_t want = std::string::npos;
    for (std::size_t i = 0; i < s.size() && want == std::string::npos; ++i)
      if (s[i] < lo || s[i] > hi) want = i;
    ASSERT_EQ(TypeParam::first_outside(s, lo, hi), want) << s;
    // A word's end: the first white space, or the end of the bytes.
    std::string w = s;
    for (char& c : w)
      if (rng() % 30 == 0) c = kSpaces[rng() % kSpaces.size()];
    const char* end = w.data() + w.size();
    const char* word_end = w.data();
    while (word_end < end && !taskfile::is_space(*word_end)) ++word_end;
    ASSERT_EQ(TypeParam::word_end(w.data(), end), word_end) << w;
  }
}

// The record of the processor that the twins chosen at run time go by says what the compiler's
// own check says.
TEST(Processor, HasAvx2AsTheCompilersCheckSays) {
#if TASKFILE_AVX2
  EXPECT_EQ(taskfile::has_avx2(), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(taskfile::has_bmi(), __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"));
#else
  EXPECT_FALSE(taskfile::has_avx2());
  EXPECT_FALSE(taskfile::has_bmi());
#endif
}

// The twin a unit must take, from the build's -DTWIN word and the compiler's own check of the
// processor: Avx2 where it is compiled, not capped and the processor runs it (with BMI1 and BMI2
// where `bmi`), else Sse2 where it is compiled and not capped, else Portable.
#define TWIN_WORD(word) #word
#define TWIN_WORD_OF(word) TWIN_WORD(word)
const std::string kCap = TWIN_WORD_OF(TASKFILE_TWIN);

std::string twin_to_take(bool has_sse2, bool has_avx2, [[maybe_unused]] bool bmi) {
  bool avx2 = false;
#if TASKFILE_AVX2
  avx2 = __builtin_cpu_supports("avx2") && (!bmi || (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")));
#endif
  if (has_avx2 && avx2 && (kCap == "avx2" || kCap == "best")) return "Avx2";
  return has_sse2 && kCap != "portable" ? "Sse2" : "Portable";
}

// A unit's twin by the word its struct is named for.
template <class Twin>
std::string name_of() {
  const std::string name = typeid(Twin).name();
  for (const char* word : {"Portable", "Sse2", "Avx2", "Native"})
    if (name.find(word) != std::string::npos) return word;
  return name;
}

// The name of the twin of the list whose pick(twin) is `entry`.
template <class... Twin>
struct NameOfEntry {
  template <class Pick, class Entry>
  static std::string of(Pick pick, Entry entry) {
    std::string name = "none";
    ((name = pick(Twin()) == entry ? name_of<Twin>() : name), ...);
    return name;
  }
};

// The twin chosen once at run time (common/twin_choice.h), told by stand-ins that name
// themselves, and the one chosen when the program is compiled. Under `qemu-x86_64 -cpu Nehalem`
// (make test-nehalem), an x86-64 with SSE4.2 and no AVX, the run-time one is Sse2 too.
struct NamedPortable : taskfile::PortableTwin {
  static const char* take() { return "Portable"; }
};
struct NamedSse2 : taskfile::Sse2Twin {
  static const char* take() { return "Sse2"; }
};
struct NamedAvx2 : taskfile::Avx2BmiTwin {
  static const char* take() { return "Avx2"; }
};
using Named = taskfile::TwinList<NamedPortable, taskfile::IfSse2<NamedSse2>, taskfile::IfAvx2<NamedAvx2>>;

TEST(Processor, ChoosesTheTwinItRuns) {
  const std::string chosen = Named::chosen([](auto twin) { return decltype(twin)::take(); });
  EXPECT_EQ(chosen, twin_to_take(TASKFILE_SSE2, TASKFILE_AVX2, true)) << "-DTWIN=" << kCap;
  EXPECT_EQ(Named::Fast::take(), twin_to_take(TASKFILE_SSE2, false, true)) << "-DTWIN=" << kCap;
  const std::vector<std::string> words = runner::command("");
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    if (words[k] != "-cpu" || words[k + 1] != "Nehalem") continue;
    EXPECT_FALSE(taskfile::has_avx2()) << "the emulator was told -cpu Nehalem";
    EXPECT_EQ(chosen, twin_to_take(TASKFILE_SSE2, false, true)) << "the emulator was told -cpu Nehalem";
  }
}

// Every unit with twins takes the one its list and the build's -DTWIN give: the programs run the
// SSE2 twins in a -DTWIN=sse2 build, the portable ones in a -DTWIN=portable build.
TEST(Processor, EveryUnitTakesTheTwinTheBuildAllows) {
  const auto take = [](auto twin) { return &decltype(twin)::take; };
  const auto of = [](auto twin) { return &decltype(twin)::of; };
  const auto scan = [](auto twin) { return &decltype(twin)::first_unexpected; };
  const auto blocks = [](auto twin) { return &taskfile::read_int_blocks_with<decltype(twin)>; };
  const struct {
    const char* unit;
    std::string taken, want;
  } rows[] = {
      {"reader", taskfile::Twins::In<NameOfEntry>::of(blocks, taskfile::chosen_blocks()),
       twin_to_take(TASKFILE_SSE2, TASKFILE_AVX2, true)},
      {"reader, compiled", name_of<taskfile::Fast>(), twin_to_take(TASKFILE_SSE2, false, false)},
      {"value range", value_range::Twins::In<NameOfEntry>::of(of, value_range::chosen()),
       twin_to_take(TASKFILE_SSE2, TASKFILE_AVX2, false)},
      {"bucket lanes, compiled", name_of<bucket_lanes::Fast>(), twin_to_take(TASKFILE_SSE2, false, false)},
      {"factor product", window_chains::product::Twins::In<NameOfEntry>::of(take, window_chains::product::chosen()),
       twin_to_take(TASKFILE_SSE2, TASKFILE_AVX2, false)},
      {"digit bits", window_chains::digits::Twins::In<NameOfEntry>::of(take, window_chains::digits::chosen()),
       twin_to_take(TASKFILE_SSE2, TASKFILE_AVX2, false)},
      {"block patterns", window_chains::patterns::Twins::In<NameOfEntry>::of(take, window_chains::patterns::chosen()),
       twin_to_take(TASKFILE_SSE2, TASKFILE_AVX2, false)},
      {"meet scan", cycle::Twins::In<NameOfEntry>::of(scan, cycle::chosen()),
       twin_to_take(false, TASKFILE_AVX2, false)},
      // Native ranks with SSE2.
      {"wide", name_of<wide::Fast>(), TASKFILE_INT128 && kCap != "portable" ? "Native" : "Portable"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.taken, row.want) << row.unit << ", -DTWIN=" << kCap;
}

}  // namespace
