// Every integer item of every program, its token in a short file, a padded one, at several
// offsets of a 64-byte block, across the 64 KiB refill and at the end of the file: a bad value
// is rejected naming the item (out of range, or not an integer), and the instance itself is
// answered in every placement. Also the ends of every range, a token cut by the end of a
// FIFO's read, and a bad token on a FIFO whose writer then waits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../common/bytes.h"
#include "records.h"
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

// The integer items of each program's record, under their labels: a head, the integers with
// their items, a tail and the answer.
std::vector<Subject> subjects() {
  std::vector<Subject> table;
  for (const records::Record& r : records::tree().records) {
    for (const records::Integers& whole : r.integers) {
      Subject s{whole.label, r.program, r.task, whole.head, {}, {}, whole.tail, whole.answer, whole.tried};
      for (const records::Integer& i : whole.integers) {
        s.ints.push_back(i.token);
        s.items.push_back({i.item, i.lowest, i.highest});
      }
      table.push_back(s);
    }
  }
  return table;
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
    held.input = runner::HeldFifo{file_of(s, ints, at, at_the_end)};
    held.limits.time_ms = 5000;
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
  std::vector<RangeEnds> table;
  for (const records::Record& r : records::tree().records) {
    for (const records::Answered& a : r.range_answers) table.push_back({r.program, r.task, a.input, a.answer, ""});
    for (const records::RangeRejected& a : r.range_rejected)
      table.push_back({r.program, r.task, a.input, "", sizeof(void*) < 8 ? a.message_32_bit : a.message});
  }
  return table;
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
  std::vector<SplitRead> table;
  for (const records::Record& r : records::tree().records)
    for (const records::SplitRead& s : r.split_reads) table.push_back({r.program, r.task, s.reads, s.answer});
  return table;
}

TEST(ReadingSplitReads, ATokenCutByTheEndOfAReadIsReadWhole) {
  for (const SplitRead& r : split_reads()) {
    runner::Setup fifo;
    fifo.input = runner::Fifo{r.reads[0], std::vector<std::string>(r.reads.begin() + 1, r.reads.end())};
    EXPECT_TRUE(answered(runner::run(runner::program(r.program), r.task, fifo), r.answer)) << r.program;
  }
  EXPECT_TRUE(covers_every_program(split_reads()));
}

// Each program's longest items, at the length a task allows and one byte past it: integer tokens
// of 10^6 bytes, sign and leading zeros included (both of distinct_totals': n, read alone, and an
// element, where the block reader hands on); window_chains' n of that many bytes, saying 10^6, with
// a word of 10^6 digits and a byte after them that is not read; the maniac substitution, n and two
// texts of 10^6 bytes, n = 10^6 and the second text ended by CR LF. One byte more in an item is
// rejected as too long, naming it.
struct Longest {
  std::string program, task, input, answer;
  std::vector<BadInput> past;
};

// A token of `bytes` bytes: the sign, leading zeros, then the digits.
std::string token_of(std::size_t bytes, const std::string& sign, const std::string& digits) {
  return sign + std::string(bytes - sign.size() - digits.size(), '0') + digits;
}

std::string too_long(const std::string& item, const std::string& token) {
  return item + " is '" + taskfile::shown(token) + "', expected an integer of at most 1000000 bytes";
}

std::vector<Longest> longest_items() {
  const std::size_t most = 1000000;
  const std::string shift = "bcdefghijklmnopqrstuvwxyza";
  std::string first(most, 'a'), second(most, 'a');
  for (std::size_t k = 0; k < most; ++k) {
    first[k] = static_cast<char>('a' + (k * 7 + k / 26) % 26);
    second[k] = static_cast<char>('a' + (first[k] - 'a' + 5) % 26);  // five applications away
  }
  const std::string substitution = shift + std::string(most - 26, 'q');
  const std::string maniac_n = token_of(most, "", "1000000");
  auto maniac = [&](const std::string& go, const std::string& n, const std::string& s, const std::string& t) {
    return go + "\n" + n + "\n" + s + "\n" + t + "\r\n";
  };
  const std::vector<BadInput> maniac_past = {
      {maniac(substitution + "q", maniac_n, first, second), "the substitution has more than 1000000 bytes"},
      {maniac(substitution, token_of(most + 1, "", "1000000"), first, second),
       too_long("n", token_of(most + 1, "", "1000000"))},
      {maniac(substitution, maniac_n, first + "a", second), "the first text has more than 1000000 bytes"},
      {maniac(substitution, maniac_n, first, second + "a"), "the second text has more than 1000000 bytes"},
  };
  const std::string stair = "0 0 10 6 3 ";
  const std::vector<BadInput> stair_past = {
      {stair + token_of(most + 1, "+", "2") + "\n", too_long("b", token_of(most + 1, "+", "2"))}};
  const std::string word = "01" + std::string(most - 2, '0') + "2";
  return {
      {"distinct_totals",
       "subsequences",
       token_of(most, "", "3") + " 1 " + token_of(most, "-", "2") + " 1\n",
       "21\n",
       {{token_of(most + 1, "", "3") + " 1 -2 1\n", too_long("n", token_of(most + 1, "", "3"))},
        {"3 1 " + token_of(most + 1, "-", "2") + " 1\n",
         too_long("element 2 (counting from 1)", token_of(most + 1, "-", "2"))}}},
      {"window_chains",
       "binary",
       token_of(most, "+", "1000000") + "\n" + word + "\n",
       "1\n",
       {{token_of(most + 1, "+", "1000000") + "\n" + word + "\n", too_long("n", token_of(most + 1, "+", "1000000"))}}},
      {"cycle_timed", "maniac", maniac(substitution, maniac_n, first, second), "5\n", maniac_past},
      {"cycle_bounded", "maniac", maniac(substitution, maniac_n, first, second), "5", maniac_past},
      {"step_direct", "stair", stair + token_of(most, "+", "2") + "\n", "10 3\n6 3\n", stair_past},
      {"step_search", "stair", stair + token_of(most, "+", "2") + "\n", "5 1\n1 1\n", stair_past},
  };
}

TEST(ReadingLongestItems, AreTakenAtTheirLengthAndRejectedOnePast) {
  const std::vector<Longest> table = longest_items();
  for (const Longest& l : table) {
    EXPECT_TRUE(answered(runner::run(runner::program(l.program), l.task, l.input), l.answer)) << l.program;
    expect_rejections(l.program, l.task, l.past);
  }
  EXPECT_TRUE(covers_every_program(table));
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Reading, ::testing::ValuesIn(subjects()),
                         [](const ::testing::TestParamInfo<Subject>& param) { return param.param.label; });

}  // namespace
