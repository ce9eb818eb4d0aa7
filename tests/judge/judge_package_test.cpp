// judge, black-box, on what contest setters hand it: a problem package (data/ with its groups
// and invalid inputs), tests whose input must be rejected, an output validator by its exit
// status 42 or 43, and a float tolerance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "judge_fixture.h"
#include "runner.h"

namespace {

using namespace judge_fixture;

// A solution on standard input and output: it doubles a number, and rejects an input that is
// none with one line, as the six programs do.
const char kDoubler[] =
    "read n; case $n in ''|*[!0-9]*) echo \"doubler: the input is '$n', expected a number\" >&2; exit 1;; esac; "
    "echo $((n * 2))";

// The rows of a judge's report, the header and total left out, as "name verdict" pairs in their
// order.
std::vector<std::string> verdicts(const std::string& console) {
  std::vector<std::string> rows;
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("judge: ", 0) == 0 || line.rfind("test ", 0) == 0 || line.rfind("total: ", 0) == 0) continue;
    std::size_t gap = line.find("  ");
    std::size_t end = line.find("  ", line.find_first_not_of(' ', gap));
    rows.push_back(line.substr(0, gap) + " " +
                   line.substr(line.find_first_not_of(' ', gap), end - line.find_first_not_of(' ', gap)));
  }
  return rows;
}

TEST(Package, GroupsRunInTheirOrderAndInvalidInputsMustBeRejected) {
  Folder package;
  for (const char* dir : {"data/sample", "data/secret/g1", "data/secret/g2/deep", "data/invalid_input", "data/other"})
    fs::create_directories(package.path + "/" + dir);
  const Files files = {
      {"data/sample/1.in", "1\n"},
      {"data/sample/1.ans", "2\n"},
      {"data/secret/b.in", "5\n"},
      {"data/secret/b.ans", "10\n"},
      {"data/secret/g1/a.in", "3\n"},
      {"data/secret/g1/a.ans", "7\n"},
      {"data/secret/g2/deep/c.in", "4\n"},
      {"data/secret/g2/deep/c.ans", "8\n"},
      {"data/secret/a.in", "0\n"},
      {"data/secret/a.ans", "0\n"},
      {"data/invalid_input/word.in", "x\n"},
      {"data/invalid_input/number.in", "6\n"},
      {"data/other/z.in", "1\n"},
      {"data/other/z.ans", "2\n"},
  };
  for (const auto& [name, bytes] : files) std::ofstream(package.path + "/" + name) << bytes;
  // A group kept elsewhere and linked in is followed; a link back up the tree is not.
  fs::create_directories(package.path + "/shared");
  std::ofstream(package.path + "/shared/e.in") << "9\n";
  std::ofstream(package.path + "/shared/e.ans") << "18\n";
  fs::create_directory_symlink("../../shared", package.path + "/data/secret/linked");
  fs::create_directory_symlink("..", package.path + "/data/secret/g1/up");
  runner::Outcome o = judge({roomy(), "--stdio", package.path, "--", "sh", "-c", kDoubler});
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  // Sample first, then secret with its tests and groups merged in name order, then the inputs
  // to reject; a folder of data/ that is none of these is no test.
  const std::vector<std::string> expected = {
      "sample/1 accepted",
      "secret/a accepted",
      "secret/b accepted",
      "secret/g1/a wrong answer",
      "secret/g2/deep/c accepted",
      "secret/linked/e accepted",
      "invalid_input/number wrong answer",
      "invalid_input/word accepted",
  };
  EXPECT_EQ(verdicts(o.console), expected) << o.console;
  EXPECT_NE(row(o.console, "invalid_input/word").find("doubler: the input is 'x', expected a number"),
            std::string::npos)
      << o.console;
  EXPECT_NE(row(o.console, "invalid_input/number").find("exit status 0 where the input must be rejected"),
            std::string::npos)
      << o.console;
  EXPECT_NE(o.console.find("total: 8 tests, 6 accepted, 2 wrong answer;"), std::string::npos) << o.console;
}

struct Rejection {
  std::string rejected;  // t.rejected
  std::string command;   // the program, a shell's words
  std::string verdict, note;
};

TEST(Package, ATestWhoseInputMustBeRejectedPassesOnlyOnARejection) {
  const std::vector<Rejection> cases = {
      {"", "echo 'p: no way' >&2; exit 1", "accepted", "p: no way"},
      {"the input is\n", "echo 'p: the input is bad' >&2; exit 1", "accepted", "p: the input is bad"},
      {"the input is\n", "echo 'p: bad' >&2; exit 1", "wrong answer", "p: bad (expected it to say 'the input is')"},
      {"", "echo 42", "wrong answer", "exit status 0 where the input must be rejected"},
      {"", "echo 'p: one' >&2; echo two >&2; exit 1", "wrong answer", "not one line on standard error"},
      {"", "exit 1", "wrong answer", "not one line on standard error"},
      // A second line past the first 4 KiB of standard error is a second line all the same.
      {"", "head -c 5000 /dev/zero | tr '\\0' a >&2; printf '\\nsecond\\n' >&2; exit 1", "wrong answer",
       "not one line on standard error"},
      {"", "echo 42; echo 'p: no' >&2; exit 1", "wrong answer", "rejected but left an answer: p: no"},
      {"", "echo 'p: no' >&2; exit 2", "runtime error", "exit status 2: p: no"},
  };
  for (const Rejection& c : cases) {
    Folder tests({{"t.in", "1\n"}, {"t.rejected", c.rejected}, {"t.ans", "1\n"}});
    runner::Outcome o = judge({roomy(), "--stdio", tests.path, "--", "sh", "-c", c.command});
    std::string line = row(o.console, "t");
    EXPECT_EQ(o.exit_code, c.verdict == "accepted" ? 0 : 1) << c.command << "\n" << o.console << o.err;
    EXPECT_NE(line.find("  " + c.verdict + " "), std::string::npos) << c.command << ": " << line;
    EXPECT_NE(line.find(c.note), std::string::npos) << c.command << ": " << line;
  }
  // On the task's files, an answer file left behind spoils the rejection too, and one of the
  // six rejects as it always does.
  Folder scripts, tests({{"t.in", "x y\n"}, {"t.rejected", "stair.in\n"}, {"u.in", "echo\n1\n"}, {"u.rejected", ""}});
  runner::Outcome six = judge({roomy(), startable("step_direct", scripts), tests.path});
  EXPECT_NE(row(six.console, "t").find(" accepted "), std::string::npos) << six.console;
  runner::Outcome left =
      judge({roomy(), "--task=probe", tests.path, "--", "sh", "-c", "echo 1 > probe.out; echo 'p: no' >&2; exit 1"});
  EXPECT_NE(row(left.console, "u").find("rejected but left an answer"), std::string::npos) << left.console;
}

// A checker by the output validator's protocol: it compares the answer on its standard input
// with the expected answer in its second argument, after checking that its first is the test's
// input; its verdict is its exit status, its message judgemessage.txt in its third.
const char kChecker[] =
    "#!/bin/sh\n"
    "read got\n"
    "[ \"$(cat \"$1\")\" = \"in-$(cat \"$2\")\" ] || { echo \"not the test's input\" > \"$3/judgemessage.txt\"; "
    "exit 43; }\n"
    "case $got in\n"
    "  crash) echo 'checker broke' >&2; exit 1;;\n"
    "  \"$(cat \"$2\")\") echo 'the same, as I see it' > \"$3judgemessage.txt\"; exit 42;;\n"
    "  *) printf 'got %s\\nand more\\n' \"$got\" > \"$3judgemessage.txt\"; exit 43;;\n"
    "esac\n";

TEST(Package, AnOutputValidatorJudgesByItsExitStatus) {
  Folder tools;
  std::string checker = tools.path + "/check";
  std::ofstream(checker) << kChecker;
  fs::permissions(checker, fs::perms::owner_all);
  Folder tests({{"a.in", "in-7\n"},
                {"a.ans", "7\n"},
                {"b.in", "in-8\n"},
                {"b.ans", "8\n"},
                {"c.in", "in-crash\n"},
                {"c.ans", "crash\n"}});
  // The program echoes the input without its "in-" prefix, but for b, where it is off by one.
  runner::Outcome o = judge({roomy(), "--stdio", "--checker=" + checker, tests.path, "--", "sh", "-c",
                             "read x; x=${x#in-}; [ \"$x\" = 8 ] && x=9; echo \"$x\""});
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  EXPECT_NE(row(o.console, "a").find(" accepted "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "a").find("the same, as I see it"), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "b").find(" wrong answer "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "b").find("got 9"), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "c").find(" judge error "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "c").find("checker: exit status 1: checker broke, not 42 or 43"), std::string::npos)
      << o.console;
  // The checker's words are split at blanks and handed over as they are.
  runner::Outcome words =
      judge({roomy(), "--stdio", "--checker=sh " + checker, tests.path, "--", "sh", "-c", "read x; echo ${x#in-}"});
  EXPECT_NE(row(words.console, "a").find(" accepted "), std::string::npos) << words.console;
  // With a relative TMPDIR too, the checker, which runs in a folder of its own, can open its files.
  const char* was = std::getenv("TMPDIR");
  std::string before = was ? was : "";
  setenv("TMPDIR", ".", 1);
  runner::Outcome relative =
      judge({roomy(), "--stdio", "--checker=" + checker, tests.path, "--", "sh", "-c", "read x; echo ${x#in-}"});
  if (was) {
    setenv("TMPDIR", before.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_NE(row(relative.console, "a").find(" accepted "), std::string::npos) << relative.console << relative.err;
  runner::Outcome missing = judge({roomy(), "--stdio", "--checker=/nonexistent/check", tests.path, "--", "true"});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_NE(missing.err.find("judge: --checker: /nonexistent/check: no such program"), std::string::npos)
      << missing.err;
}

struct Tolerance {
  std::string option, answer, expected, verdict, note;
};

TEST(Package, NumbersAreEqualWithinTheFloatTolerance) {
  const std::vector<Tolerance> cases = {
      {"--float-tolerance=1e-6", "x 1.0000005\n", "x 1\n", "accepted", "numbers within the tolerance"},
      {"--float-tolerance=1e-6", "x 1.000002\n", "x 1\n", "wrong answer", "token 2 (line 1) is '1.000002'"},
      // Relative to the expected value where that is the larger allowance.
      {"--float-tolerance=1e-6", "2000000.5\n", "2000000\n", "accepted", "numbers within the tolerance"},
      {"--float-tolerance=1e-6", "0.0000025\n", "0.000001\n", "wrong answer", "expected '0.000001'"},
      {"--float-tolerance=0.5", "y\n", "x\n", "wrong answer", "is 'y', expected 'x'"},
      {"--float-tolerance=0.5", "1.4\n", "1\n", "accepted", "numbers within the tolerance"},
      {"--task=probe", "1.0000005\n", "1\n", "wrong answer", "is '1.0000005', expected '1'"},
  };
  for (const Tolerance& c : cases) {
    Folder tests({{"t.in", c.answer}, {"t.ans", c.expected}});
    runner::Outcome o = judge({roomy(), c.option, "--stdio", tests.path, "--", "cat"});
    std::string line = row(o.console, "t");
    EXPECT_NE(line.find("  " + c.verdict + " "), std::string::npos) << c.option << " " << c.answer << ": " << line;
    EXPECT_NE(line.find(c.note), std::string::npos) << c.option << " " << c.answer << ": " << line;
  }
  for (const char* bad :
       {"--float-tolerance=-1", "--float-tolerance=abc", "--float-tolerance=inf", "--float-tolerance= 1"}) {
    Folder tests({{"t.in", "1\n"}, {"t.ans", "1\n"}});
    runner::Outcome o = judge({bad, "--stdio", tests.path, "--", "cat"});
    EXPECT_EQ(o.exit_code, 2) << bad;
    EXPECT_NE(o.err.find("--float-tolerance takes a number not below 0"), std::string::npos) << o.err;
  }
}

}  // namespace
