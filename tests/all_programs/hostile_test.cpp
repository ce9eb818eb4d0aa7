// Every program against hundreds of mutants of valid instances from a fixed seed (bytes
// flipped, inserted, deleted; tokens duplicated, dropped, cut; huge numbers; bytes 0 and
// 128..255; CR LF; an empty file; one enormous line): a well-formed answer or a clean
// rejection, never a signal, a sanitizer report, a hang, or memory far beyond the input.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "records.h"
#include "runner.h"
#include "verdicts.h"

namespace {

struct Subject {
  std::string program, task;
  std::vector<std::string> seeds;
  std::string answer_pattern;  // what a well-formed answer looks like
};

constexpr int kMutants = 300;  // per program

// Each program's seeds and answer pattern from its record.
std::vector<Subject> subjects() {
  std::vector<Subject> table;
  for (const records::Record& r : records::tree().records)
    table.push_back({r.program, r.task, r.mutant_seeds, r.answer_pattern});
  return table;
}

std::vector<std::string> tokens_of(const std::string& text) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

std::string joined(const std::vector<std::string>& tokens, char separator) {
  std::string text;
  for (const std::string& t : tokens) text += t + separator;
  return text;
}

class Mutator {
 public:
  explicit Mutator(unsigned seed) : rng_(seed) {}

  std::string mutant(const std::string& seed) {
    switch (pick(12)) {
      case 0:
        return "";
      case 1:
        return crlf(seed);
      case 2:
        return enormous_line(seed);
      default:
        break;
    }
    std::string text = seed;
    for (int edits = 1 + pick(3); edits > 0; --edits) text = edit(text);
    return text;
  }

 private:
  int pick(int below) { return static_cast<int>(rng_() % below); }

  char any_byte() {
    static const std::string notable = std::string("\0\x80\xff\xc3\xa9 \t\r\n-+0123456789az", 21);
    return pick(2) ? notable[pick(static_cast<int>(notable.size()))] : static_cast<char>(rng_());
  }

  static std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  }

  std::string enormous_line(const std::string& seed) {
    std::vector<std::string> tokens = tokens_of(seed);
    std::string filler(1000000 + pick(2000000), "01a7"[pick(4)]);
    if (tokens.empty()) return filler;
    tokens[pick(static_cast<int>(tokens.size()))] = filler;
    return joined(tokens, pick(2) ? ' ' : '\n');
  }

  std::string edit(std::string text) {
    std::vector<std::string> tokens = tokens_of(text);
    static const char* numbers[] = {
        "99999999999999999999", "2147483647", "-2147483648", "2147483648", "-1", "0", "1000000", "1000001",
        "-999999999",           "+5",         "--3",         "1e9"};
    std::size_t at = text.empty() ? 0 : rng_() % text.size();
    int token = tokens.empty() ? 0 : pick(static_cast<int>(tokens.size()));
    switch (pick(8)) {
      case 0:
        if (!text.empty()) text[at] = any_byte();
        return text;
      case 1:
        return text.insert(at, 1 + pick(3), any_byte());
      case 2:
        return text.erase(at, 1 + pick(4));
      case 3:
        if (tokens.empty()) return text;
        tokens.insert(tokens.begin() + token, tokens[token]);
        return joined(tokens, pick(2) ? ' ' : '\n');
      case 4:
        if (tokens.empty()) return text;
        tokens.erase(tokens.begin() + token);
        return joined(tokens, '\n');
      case 5:
        if (tokens.empty()) return text;
        tokens[token] = tokens[token].substr(0, pick(static_cast<int>(tokens[token].size()) + 1));
        return joined(tokens, ' ');
      case 6:
        if (tokens.empty()) return text;
        tokens[token] = numbers[pick(12)];
        return joined(tokens, pick(2) ? ' ' : '\n');
      default:
        return text.substr(0, at);
    }
  }

  std::mt19937 rng_;
};

void PrintTo(const Subject& subject, std::ostream* os) { *os << subject.program; }

// Each program's mutants are dealt out to kMutantShares tests, share p running mutants p, p +
// kMutantShares, ..., so that ctest runs them side by side; every share makes every mutant,
// so that together they run the very mutants of one run.
constexpr int kMutantShares = 2;
class Hostile : public ::testing::TestWithParam<std::tuple<Subject, int>> {};

TEST_P(Hostile, EveryMutantIsAnsweredOrCleanlyRejected) {
  const Subject& subject = std::get<0>(GetParam());
  const int share = std::get<1>(GetParam());
  std::regex answer(subject.answer_pattern);
  Mutator mutator(1234);
  for (int round = 0; round < kMutants; ++round) {
    const std::string input = mutator.mutant(subject.seeds[round % subject.seeds.size()]);
    if (round % kMutantShares != share) continue;
    runner::Setup setup;
    setup.input = input;
    setup.limits.time_ms = 10000;
    runner::Outcome o = runner::run(runner::program(subject.program), subject.task, setup);
    std::string shown = input.substr(0, 120);
    ASSERT_FALSE(o.timed_out) << shown;
    ASSERT_EQ(o.signal, 0) << shown << "\n" << o.err;
    if (o.exit_code == 0) {
      ASSERT_TRUE(o.out && std::regex_match(*o.out, answer) && o.err.empty()) << shown << "\n" << describe(o);
    } else {
      ASSERT_TRUE(rejected(o, subject.program, subject.task + ".in")) << shown;
    }
    // Far beyond the input means more than a fixed allowance plus a few times its size. The
    // peak counts this process's own size from before the exec, which the sanitizers make
    // large and variable, and under emulation it is the emulator's, so there the bound is left
    // to the plain native build.
#ifndef __SANITIZE_ADDRESS__
    long allowance_kib = 64 * 1024 + 8 * static_cast<long>(input.size() / 1024);
    if (!runner::emulated()) {
      ASSERT_LT(o.peak_kib, allowance_kib) << shown;
    }
#endif
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Hostile,
                         ::testing::Combine(::testing::ValuesIn(subjects()), ::testing::Range(0, kMutantShares)),
                         [](const ::testing::TestParamInfo<std::tuple<Subject, int>>& param) {
                           return std::get<0>(param.param).program + "_" + std::to_string(std::get<1>(param.param));
                         });

}  // namespace
