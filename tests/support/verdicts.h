// What a finished run must look like: an answer (exit 0, the exact output bytes, nothing on
// standard error) or a rejection (exit 1, one line on standard error that names the program
// and the input file, no answer in the output file). Shared by every black-box suite.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records.h"
#include "runner.h"

inline std::string describe(const runner::Outcome& o) {
  return "exit " + std::to_string(o.exit_code) + ", signal " + std::to_string(o.signal) +
         (o.timed_out ? ", timed out" : "") + ", stderr [" + o.err + "], output [" + (o.out ? *o.out : "<absent>") +
         "]";
}

inline ::testing::AssertionResult answered(const runner::Outcome& o, const std::string& want) {
  if (o.exit_code == 0 && o.signal == 0 && o.err.empty() && o.out && *o.out == want)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wanted [" << want << "], got " << describe(o);
}

// `file` is what the message must name: the input file, or the output file when writing fails.
inline ::testing::AssertionResult rejected(const runner::Outcome& o, const std::string& program,
                                           const std::string& file) {
  std::string prefix = program + ": " + file + ": ";
  bool one_line = !o.err.empty() && o.err.find('\n') == o.err.size() - 1;
  bool no_answer = !o.out || o.out->empty();
  if (o.exit_code == 1 && o.signal == 0 && one_line && o.err.rfind(prefix, 0) == 0 && no_answer)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wanted a rejection naming " << file << ", got " << describe(o);
}

// A missing input file, a directory where the output file goes, and an output file that is
// a link to /dev/full (every write fails) are each rejected, naming the file concerned.
inline void expect_file_failures_rejected(const std::string& program, const std::string& task,
                                          const std::string& valid_input) {
  runner::Setup none;
  EXPECT_TRUE(rejected(runner::run(runner::program(program), task, none), program, task + ".in"));
  for (const runner::Output& slot :
       {runner::Output(runner::OutputDirectory{}), runner::Output(runner::OutputDevFull{})}) {
    runner::Setup setup;
    setup.input = valid_input;
    setup.output = slot;
    EXPECT_TRUE(rejected(runner::run(runner::program(program), task, setup), program, task + ".out"));
  }
}

struct BadInput {
  std::string input, message;
};

// Each input is rejected with exactly the line "<program>: <task>.in: <message>".
inline void expect_rejections(const std::string& program, const std::string& task, const std::vector<BadInput>& table) {
  for (const BadInput& bad : table) {
    runner::Outcome o = runner::run(runner::program(program), task, bad.input);
    EXPECT_TRUE(rejected(o, program, task + ".in")) << bad.input.substr(0, 80);
    EXPECT_EQ(o.err, program + ": " + task + ".in: " + bad.message + "\n");
  }
}

// A table of subjects covers every program of programs.txt, with its task word, and no other.
template <class Subjects>
inline ::testing::AssertionResult covers_every_program(const Subjects& subjects) {
  std::set<std::pair<std::string, std::string>> table, listed;
  for (const auto& s : subjects) table.insert({s.program, s.task});
  for (const records::Program& p : records::tree().programs) listed.insert({p.name, p.task});
  if (table == listed) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const auto& p : listed)
    if (!table.count(p)) failure << "missing " << p.first << " (" << p.second << "); ";
  for (const auto& p : table)
    if (!listed.count(p)) failure << "not listed " << p.first << " (" << p.second << "); ";
  return failure;
}
