// Every integer item of every program, its token in a short file, a padded one, at several
// offsets of a 64-byte block, across the 64 KiB refill and at the end of the file: a bad value
// is rejected naming the item (out of range, or not an integer), and the instance itself is
// answered in every placement. Also the ends of every range, a token cut by the end of a
// FIFO's read, and a bad token on a FIFO whose writer then waits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../common/bytes.h"
#include "../distinct_totals/sequence.h"
#include "runner.h"
#include "verdicts.h"

namespace {

struct Item {
  std::string name;
  std::int64_t lo, hi;
};

// An instance as head, its integer tokens joined by single spaces, and tail.
struct Subject {
  std::string label, program, task, head;
  std::vector<std::string> ints;
  std::vector<Item> items;  // one for each integer token
  std::string tail, answer;
  std::vector<std::size_t> tried;  // the integer tokens that are replaced by bad ones
};

const std::string kShift = "bcdefghijklmnopqrstuvwxyza";

// A sequence for distinct_totals, with its answer from the reference counter.
Subject sequence(const std::string& label, bool wide) {
  std::mt19937 rng(wide ? 5 : 4);
  Subject s{label, "distinct_totals", "subsequences", "", {}, {}, "\n", "", {}};
  n = 40;
  a.clear();
  a.resize(40);
  s.ints.push_back("40");
  s.items.push_back({"n", 0, INT_MAX});
  for (int k = 0; k < n; ++k) {
    a[k] = wide ? static_cast<int>(rng()) : static_cast<int>(rng() % 10);
    s.ints.push_back(std::to_string(a[k]));
    s.items.push_back({"element " + std::to_string(k + 1) + " (counting from 1)", INT_MIN, INT_MAX});
  }
  s.answer = std::to_string(slowsolve()) + "\n";
  s.tried = {0, 1, 17, 40};
  return s;
}

// The six integers of "0 0 10 6 3 2", each anywhere in 32 bits.
Subject stair_subject(const std::string& program, const std::string& answer) {
  Subject s{program, program, "stair", "", {"0", "0", "10", "6", "3", "2"}, {}, "\n", answer, {0, 1, 2, 3, 4, 5}};
  for (const char* name : {"x1", "y1", "x2", "y2", "a", "b"}) s.items.push_back({name, INT_MIN, INT_MAX});
  return s;
}

std::vector<Subject> subjects() {
  return {
      sequence("distinct_totals_small", false),
      sequence("distinct_totals_wide", true),
      {"window_chains", "window_chains", "binary", "", {"4"}, {{"n", 1, INT_MAX}}, " 0111\n", "2\n", {0}},
      {"cycle_timed",
       "cycle_timed",
       "maniac",
       kShift + "\n",
       {"3"},
       {{"n", INT_MIN, INT_MAX}},
       "\nabc\ncde\n",
       "2\n",
       {0}},
      {"cycle_bounded",
       "cycle_bounded",
       "maniac",
       kShift + "\n",
       {"3"},
       {{"n", INT_MIN, INT_MAX}},
       "\nabc\ncde\n",
       "2",
       {0}},
      stair_subject("step_direct", "10 3\n6 3\n"),
      stair_subject("step_search", "5 1\n1 1\n"),
  };
}

void PrintTo(const Subject& subject, std::ostream* os) { *os << subject.label; }

// Where the instance stands in its file: what comes before it, what after, and whether the
// file ends right after the token under test.
struct Placement {
  std::string name;
  std::size_t before;                  // white space before the instance; kAcrossRefill: the token across the refill
  std::size_t after;                   // white space after the instance
  bool cut = false, line_end = false;  // the file ends after the token (with a line end)
};

constexpr std::size_t kAcrossRefill = ~std::size_t(0);

const std::vector<Placement> kPlacements = {
    {"short", 0, 0},
    {"padded", 0, 300},
    {"offset 1", 1, 300},
    {"offset 13", 13, 300},
    {"offset 31", 31, 300},
    {"offset 63", 63, 300},
    {"across the refill", kAcrossRefill, 300},
    {"at the end", 0, 0, true, false},
    {"at the end, a line end", 0, 0, true, true},
};

// The file for `ints` (the token at `at` under test) placed as p says; the white space put
// before the instance comes after its head, which may be a line of its own.
std::string file_of(const Subject& s, const std::vector<std::string>& ints, std::size_t at, const Placement& p) {
  std::string body, tail = s.tail;
  std::size_t token_start = 0;
  for (std::size_t k = 0; k < ints.size(); ++k) {
    if (k > 0) body += ' ';
    if (k == at) token_start = body.size();
    body += ints[k];
    if (p.cut && k == at) {
      tail = p.line_end ? "\n" : "";
      break;
    }
  }
  body += tail;
  // The token starts two bytes before the end of the first read.
  std::size_t before = p.before == kAcrossRefill ? (1 << 16) - 2 - s.head.size() - token_start : p.before;
  return s.head + std::string(before, ' ') + body + std::string(p.after, ' ');
}

class Reading : public ::testing::TestWithParam<Subject> {};

TEST_P(Reading, TheInstanceIsAnsweredInEveryPlacement) {
  const Subject& s = GetParam();
  for (const Placement& p : kPlacements) {
    if (p.cut) continue;
    runner::Outcome o = runner::run(runner::program(s.program), s.task, file_of(s, s.ints, 0, p));
    EXPECT_TRUE(answered(o, s.answer)) << p.name;
  }
}

TEST_P(Reading, BadIntegersAreRejectedWhereverTheyFall) {
  const Subject& s = GetParam();
  for (std::size_t at : s.tried) {
    const Item& item = s.items[at];
    struct Bad {
      std::string token, found;  // found: the value a range message shows, or empty
    };
    const std::vector<Bad> bad = {{std::to_string(item.hi + 1), std::to_string(item.hi + 1)},
                                  {std::to_string(item.lo - 1), std::to_string(item.lo - 1)},
                                  {"9999999999", "9999999999"},
                                  {"-09999999999", "-9999999999"},
                                  {"11111111111111111111111111x", ""}};
    for (const Bad& b : bad) {
      std::vector<std::string> ints = s.ints;
      ints[at] = b.token;
      std::string message = b.found.empty() ? item.name + " is '" + taskfile::shown(b.token) + "', expected an integer"
                                            : item.name + " = " + b.found + " is out of range, expected " +
                                                  std::to_string(item.lo) + " to " + std::to_string(item.hi);
      for (const Placement& p : kPlacements) {
        runner::Outcome o = runner::run(runner::program(s.program), s.task, file_of(s, ints, at, p));
        EXPECT_TRUE(rejected(o, s.program, s.task + ".in")) << item.name << " " << b.token << ", " << p.name;
        EXPECT_EQ(o.err, s.program + ": " + s.task + ".in: " + message + "\n") << p.name;
      }
    }
  }
}

// A byte that no integer holds decides at once: on a FIFO whose writer then waits, the rest
// of the token (which a message would show) is not waited for.
TEST_P(Reading, AStrayByteOnAFifoHeldOpenIsRejectedAtOnce) {
  const Subject& s = GetParam();
  const Placement at_the_end = {"at the end", 0, 0, true, false};
  for (std::size_t at : s.tried) {
    std::vector<std::string> ints = s.ints;
    ints[at] = "1x";
    runner::Setup held;
    held.input = file_of(s, ints, at, at_the_end);
    held.hold_open = true;
    held.time_limit_ms = 5000;
    runner::Outcome o = runner::run(runner::program(s.program), s.task, held);
    EXPECT_TRUE(rejected(o, s.program, s.task + ".in")) << s.items[at].name;
    EXPECT_EQ(o.err, s.program + ": " + s.task + ".in: " + s.items[at].name + " is '1x', expected an integer\n");
  }
}

// The ends of every item's range are values like any other, in a short file and in one where
// the quick paths take the tokens (at least 128 bytes after each). An instance that needs more
// than the file holds is rejected for that, not for its value (or, on a 32-bit processor, for
// an address space too small for it).
struct RangeEnds {
  std::string program, task, input, answer, message;  // answered when message is empty
};

std::vector<RangeEnds> range_ends() {
  const std::string maniac_top = kShift + "\n2147483647\nabc\ncde\n",
                    maniac_bottom = kShift + "\n-2147483648\nabc\ncde\n";
  const std::string top_first_text = "the first text has 3 bytes, fewer than n = 2147483647";
  return {
      {"distinct_totals", "subsequences", "3 -2147483648 2147483647 -2147483648", "21\n", ""},
      {"distinct_totals", "subsequences", "0", "0\n", ""},
      {"distinct_totals", "subsequences", "2147483647 5", "",
       sizeof(void*) < 8 ? "n = 2147483647 is out of range for a 32-bit address space, expected 0 to 268435455"
                         : "the sequence has 1 element, fewer than n = 2147483647"},
      {"window_chains", "binary", "1 01", "0\n", ""},
      {"window_chains", "binary", "2147483647 0111", "", "the word has 4 digits, fewer than n = 2147483647"},
      {"cycle_timed", "maniac", maniac_top, "", top_first_text},
      {"cycle_timed", "maniac", maniac_bottom, "0\n", ""},
      {"cycle_bounded", "maniac", maniac_top, "", top_first_text},
      {"cycle_bounded", "maniac", maniac_bottom, "0", ""},
      {"step_direct", "stair", "0 0 2147483647 0 1 0", "2147483647 2147483647\n0 2147483647\n", ""},
      {"step_direct", "stair", "-2147483648 2147483647 2147483647 -2147483648 1 2147483647",
       "4294967295 4294967295\n4294967295 4294967295\n", ""},
      {"step_direct", "stair", "0 0 12 0 -2147483648 1", "-1\n", ""},
      {"step_search", "stair", "0 0 2147483647 0 1 0", "-1\n", ""},
      {"step_search", "stair", "-2147483648 2147483647 2147483647 -2147483648 1 2147483647", "1 1\n1 1\n", ""},
      {"step_search", "stair", "0 0 12 0 -2147483648 1", "-12 1\n1 1\n", ""},
  };
}

TEST(ReadingRangeEnds, AreTakenInAShortFileAndAPaddedOne) {
  for (const RangeEnds& r : range_ends()) {
    for (std::size_t pad : {0, 200}) {
      runner::Outcome o = runner::run(runner::program(r.program), r.task, r.input + std::string(pad, ' '));
      if (r.message.empty()) {
        EXPECT_TRUE(answered(o, r.answer)) << r.program << " " << r.input << ", padded " << pad;
      } else {
        EXPECT_TRUE(rejected(o, r.program, r.task + ".in")) << r.input << ", padded " << pad;
        EXPECT_EQ(o.err, r.program + ": " + r.task + ".in: " + r.message + "\n") << "padded " << pad;
      }
    }
  }
  EXPECT_TRUE(covers_every_program(range_ends()));
}

// A FIFO's reads end where its writer paused, inside a token too. Each instance comes in
// reads of its own; the one before the last ends after 15 blanks and the first half of a
// token, and the buffer still holds blanks from the longer first read right behind it: they
// are not the token's end, which only the next read brings.
struct SplitRead {
  std::string program, task;
  std::vector<std::string> reads;
  std::string answer;
};

std::vector<SplitRead> split_reads() {
  const std::string pad(64, ' '), blanks(15, ' ');
  const std::vector<std::string> stair = {pad + "0 0", blanks + "12", "34 6 3 2\n"};
  return {
      {"distinct_totals", "subsequences", {pad + "3 1", blanks + "12", "34 1\n"}, "21\n"},
      // n comes first, so no earlier read lies behind it.
      {"window_chains", "binary", {blanks + "00", "04 0111\n"}, "2\n"},
      // The first line runs on past the substitution's 26 letters into the second read, so
      // that blanks, not letters, lie behind the cut token.
      {"cycle_timed", "maniac", {kShift + pad, std::string(10, ' ') + "\n" + blanks + "00", "03\nabc\ncde\n"}, "2\n"},
      {"cycle_bounded", "maniac", {pad + kShift, blanks + "00", "03 abc cde"}, "2"},
      {"step_direct", "stair", stair, "1234 411\n6 411\n"},
      {"step_search", "stair", stair, "617 1\n1 1\n"},
  };
}

TEST(ReadingSplitReads, ATokenCutByTheEndOfAReadIsReadWhole) {
  for (const SplitRead& r : split_reads()) {
    runner::Setup fifo;
    fifo.input = r.reads[0];
    fifo.pieces.assign(r.reads.begin() + 1, r.reads.end());
    EXPECT_TRUE(answered(runner::run(runner::program(r.program), r.task, fifo), r.answer)) << r.program;
  }
  EXPECT_TRUE(covers_every_program(split_reads()));
}

TEST(ReadingTable, CoversEveryProgram) { EXPECT_TRUE(covers_every_program(subjects())); }

INSTANTIATE_TEST_SUITE_P(AllPrograms, Reading, ::testing::ValuesIn(subjects()),
                         [](const ::testing::TestParamInfo<Subject>& param) { return param.param.label; });

}  // namespace
