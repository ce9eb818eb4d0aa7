// Every integer item of every program, its token in a short file, a padded one, at several
// offsets of a 64-byte block, across the 64 KiB refill and at the end of the file: a bad value
// is rejected naming the item (out of range, or not an integer), and the instance itself is
// answered in every placement.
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
  a.assign(40, 0);
  s.ints.push_back("40");
  s.items.push_back({"n", 0, INT_MAX});
  for (int k = 0; k < n; ++k) {
    a[k] = wide ? static_cast<int>(rng()) : static_cast<int>(rng() % 10);
    s.ints.push_back(std::to_string(a[k]));
    s.items.push_back({"element " + std::to_string(k + 1), INT_MIN, INT_MAX});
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

TEST(ReadingTable, CoversEveryProgram) { EXPECT_TRUE(covers_every_program(subjects())); }

INSTANTIATE_TEST_SUITE_P(AllPrograms, Reading, ::testing::ValuesIn(subjects()),
                         [](const ::testing::TestParamInfo<Subject>& param) { return param.param.label; });

}  // namespace
