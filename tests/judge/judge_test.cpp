// judge, black-box: one folder per verdict (accepted, white space only, wrong answers, a crash,
// a time-out on CPU and on the wall clock, a memory blow-up, a rejected input) judged with a
// purpose-built subject, commands with arguments on standard input and output, the answer
// files' layout, the usage errors, and the examples' folders judged with the six programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "judge_fixture.h"
#include "records.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

using namespace judge_fixture;

struct Case {
  std::string input, answer;  // the subject's probe.in and the expected answer t.ans
  std::string limit;          // the judge's time or memory option
  std::string verdict, note;  // what the row must say
  std::string hidden = "";    // and what it must not
};

TEST(Judge, EachVerdictIsReportedAsSuch) {
  const std::vector<Case> cases = {
      {"echo\n42\n", "42\n", roomy(), "accepted", ""},
      {"echo\n42", "42\n", roomy(), "accepted", "only white space differs"},
      {"echo\n1 2\n3 5\n", "1 2\n3 4\n", roomy(), "wrong answer", "token 4 (line 2) is '5', expected '4'"},
      {"echo\n1\n", "1 2\n", roomy(), "wrong answer", "the answer ends before token 2, expected '2'"},
      {"echo\n1 2\n", "1\n", roomy(), "wrong answer", "token 2 (line 1) is '2', expected the end of the answer"},
      {"echo\n\x01x\n", "y\n", roomy(), "wrong answer", "token 1 (line 1) is '\\x01x', expected 'y'"},
      {"silent\n", "1\n", roomy(), "wrong answer", "no answer file probe.out"},
      {"crash\n", "1\n", roomy(), "runtime error", ""},
      {"exit3\n", "1\n", roomy(), "runtime error", "exit status 3"},
      // Not one of the six: its exit status 1 is an error like another, told by its last line.
      {"reject\n", "1\n", roomy(), "runtime error", "  exit status 1: and a second line", "the word is"},
      {"spin\n", "1\n", "--time-limit=300", "time limit exceeded", ""},
      {"sleep\n", "1\n", "--time-limit=300", "time limit exceeded", "wall clock"},
      {"eat\n", "1\n", "--memory-limit=96", "memory limit exceeded", ""},
  };
  Folder scripts;
  std::string subject = startable("judge_subject", scripts);
  for (const Case& c : cases) {
    Folder tests({{"t.in", c.input}, {"t.ans", c.answer}});
    std::vector<std::string> args = {"--task=probe", c.limit, subject, tests.path};
    if (c.limit.rfind("--memory", 0) == 0) args.insert(args.begin(), roomy());
    runner::Outcome o = judge(args);
    std::string line = row(o.console, "t");
    EXPECT_EQ(o.exit_code, c.verdict == "accepted" ? 0 : 1) << c.input << o.console << o.err;
    EXPECT_NE(line.find("  " + c.verdict + " "), std::string::npos) << c.input << ": " << line;
    EXPECT_NE(line.find(c.note), std::string::npos) << c.input << ": " << line;
    if (!c.hidden.empty()) {
      EXPECT_EQ(line.find(c.hidden), std::string::npos) << c.input << ": " << line;
    }
    EXPECT_NE(o.console.find("total: 1 test, " + std::string(c.verdict == "accepted" ? "1" : "0") + " accepted"),
              std::string::npos)
        << o.console;
  }
}

struct Command {
  std::vector<std::string> args;  // "TESTS", "SUBJECT" and "STEP" stand for those paths
  std::string input, answer;      // t.in and t.ans
  std::string verdict, note, hidden;
};

// A shell that prints a trace as Python does, and the error last.
const char kTrace[] =
    "printf 'Traceback (most recent call last):\\n  File \"sol.py\", line 1\\nRuntimeError: no way\\n\\n' >&2; "
    "exit 1";

// Commands with arguments, on standard input and output or on the task's files, and exit status
// 1 of a program that is not one of the six (an error, told by its last line) and of one that
// is (its rejection, told by its line).
TEST(Judge, CommandsWithArgumentsAndTheirExitStatus) {
  std::vector<Command> cases = {
      {{"--stdio", "TESTS", "--", "sh", "-c", "echo \"$1\"; tr a-z A-Z", "sh", "first"},
       "abc def\n",
       "first\nABC DEF\n",
       "accepted",
       "",
       ""},
      {{"--stdio", "TESTS", "--", "sh", "-c", "echo \"$1\"; tr a-z A-Z", "sh", "first"},
       "abc def\n",
       "first\nABC DEG\n",
       "wrong answer",
       "token 3 (line 2) is 'DEF', expected 'DEG'",
       ""},
      // Standard input is the test's file, read-only.
      {{"--stdio", "TESTS", "--", "sh", "-c", "if echo x >&0; then echo writable; else echo read-only; fi"},
       "1\n",
       "read-only\n",
       "accepted",
       "",
       ""},
      {{"--stdio", "TESTS", "--", "sh", "-c", kTrace},
       "1\n",
       "1\n",
       "runtime error",
       "exit status 1: RuntimeError: no way",
       "Traceback"},
      {{"--task=probe", "TESTS", "--", "SUBJECT"}, "echo\n42\n", "42\n", "accepted", "", ""},
      // A carriage return is white space between tokens.
      {{"--stdio", "TESTS", "--", "printf", "1\r\n2\r\n"}, "", "1\n2\n", "accepted", "only white space differs", ""},
      {{"--stdio", "TESTS", "--", "printf", "1\r2"}, "", "1 2\n", "accepted", "only white space differs", ""},
      // A "--" that ended the options still parts the folders from the command.
      {{"--stdio", "--", "TESTS", "--", "sh", "-c", "cat"}, "1\n", "1\n", "accepted", "", ""},
      // Past the output limit, by the signal of the file limit or by a write it makes fail.
      {{"--output-limit=1", "--stdio", "TESTS", "--", "head", "-c", "2000000", "/dev/zero"},
       "",
       "1\n",
       "output limit exceeded",
       "",
       ""},
      {{"--output-limit=1", "--stdio", "TESTS", "--", "sh", "-c", "trap '' XFSZ; head -c 2000000 /dev/zero"},
       "",
       "1\n",
       "output limit exceeded",
       "",
       ""},
      {{"--output-limit=1", "--stdio", "TESTS", "--", "sh", "-c", "head -c 2000000 /dev/zero >&2; echo 1"},
       "",
       "1\n",
       "output limit exceeded",
       "",
       ""},
      {{"--output-limit=1", "--stdio", "TESTS", "--", "head", "-c", "1000000", "/dev/zero"},
       "",
       "1\n",
       "wrong answer",
       "",
       ""},
      {{"STEP", "TESTS"},
       "zz\n",
       "1\n",
       "rejected input",
       "step_direct: stair.in: x1 is 'zz', expected an integer",
       ""},
  };
  // The program gets its three streams and no other descriptor of the judge's.
  if (!runner::emulated())
    cases.push_back({{"--stdio", "TESTS", "--", "ls", "/proc/self/fd"}, "", "0\n1\n2\n3\n", "accepted", "", ""});
  if (std::system("python3 -c pass >/dev/null 2>&1") == 0) {
    cases.push_back(
        {{"--stdio", "TESTS", "--", "python3", "-c", "import sys\nprint(sum(map(int, sys.stdin.read().split())))"},
         "2 3\n",
         "5\n",
         "accepted",
         "",
         ""});
    cases.push_back({{"--stdio", "TESTS", "--", "python3", "-c", "raise RuntimeError('no way')"},
                     "1\n",
                     "1\n",
                     "runtime error",
                     "exit status 1: RuntimeError: no way",
                     "Traceback"});
  }
  Folder scripts;
  std::string subject = startable("judge_subject", scripts), step = startable("step_direct", scripts);
  for (const Command& c : cases) {
    Folder tests({{"t.in", c.input}, {"t.ans", c.answer}});
    std::vector<std::string> args = {roomy()};
    for (const std::string& a : c.args)
      args.push_back(a == "TESTS" ? tests.path : a == "SUBJECT" ? subject : a == "STEP" ? step : a);
    runner::Outcome o = judge(args);
    std::string line = row(o.console, "t"), what = c.args.back() + ": " + line + "\n" + o.console + o.err;
    EXPECT_EQ(o.exit_code, c.verdict == "accepted" ? 0 : 1) << what;
    EXPECT_NE(line.find("  " + c.verdict + " "), std::string::npos) << what;
    EXPECT_NE(line.find(c.note), std::string::npos) << what;
    if (!c.hidden.empty()) {
      EXPECT_EQ(line.find(c.hidden), std::string::npos) << what;
    }
  }
  // The program reads the test's own file, not a copy; and two folders are judged in turn.
  Folder one(Files{{"t.in", "1\n"}}), two({{"u.in", "2\n"}, {"u.ans", "3\n"}});
  std::ofstream(one.path + "/t.ans") << fs::canonical(one.path + "/t.in").string() << "\n";
  runner::Outcome o = judge({roomy(), "--stdio", one.path, two.path, "--", "sh", "-c", "readlink /proc/self/fd/0"});
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  EXPECT_NE(row(o.console, "t").find(" accepted "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "u").find(" wrong answer "), std::string::npos) << o.console;
  EXPECT_NE(o.console.find("total: 1 test, 1 accepted;"), std::string::npos) << o.console;
  EXPECT_NE(o.console.find("total: 1 test, 0 accepted, 1 wrong answer;"), std::string::npos) << o.console;
  // A file of the command's name that may not be run, early in PATH, is passed over as a shell
  // passes it.
  Folder shadow(Files{{"cat", "#!/bin/sh\necho shadowed\n"}}), plain({{"t.in", "1\n"}, {"t.ans", "1\n"}});
  const char* was = std::getenv("PATH");
  std::string path = was ? was : "/usr/bin:/bin";
  setenv("PATH", (shadow.path + ":" + path).c_str(), 1);
  runner::Outcome found = judge({roomy(), "--stdio", plain.path, "--", "cat"});
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(found.exit_code, 0) << found.console << found.err;
  EXPECT_NE(row(found.console, "t").find(" accepted "), std::string::npos) << found.console;
}

TEST(Judge, AnswerFilesAndTestsAreFoundByTheirLayout) {
  Folder scripts;
  std::string subject = startable("judge_subject", scripts);
  // b: the program's own answer wins over the shared one; a: NAME.out serves where no .ans is;
  // c: no answer at all; f: a line end in its name, shown escaped; a folder and a FIFO named
  // *.in are no tests.
  Folder tests({{"b.in", "echo\n1\n"},
                {"b.ans", "2\n"},
                {"b.judge_subject.ans", "1\n"},
                {"b.other.ans", "3\n"},
                {"a.in", "echo\n7\n"},
                {"a.out", "7\n"},
                {"c.in", "echo\n7\n"},
                {"f\nx.in", "echo\n7\n"},
                {"f\nx.ans", "7\n"}});
  fs::create_directory(tests.path + "/d.in");
  ASSERT_EQ(mkfifo((tests.path + "/e.in").c_str(), 0600), 0);
  runner::Outcome o = judge({"--task", "probe", roomy(), subject, tests.path});
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  EXPECT_NE(row(o.console, "a").find(" accepted "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "b").find(" accepted "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "c").find(" no expected answer "), std::string::npos) << o.console;
  EXPECT_LT(o.console.find("\na "), o.console.find("\nb "));
  EXPECT_NE(row(o.console, "f\\x0ax").find(" accepted "), std::string::npos) << o.console;
  EXPECT_EQ(row(o.console, "d"), "");
  EXPECT_EQ(row(o.console, "e"), "");
  EXPECT_NE(o.console.find("total: 4 tests, 3 accepted, 1 no expected answer"), std::string::npos) << o.console;
  // A folder's name and a command's words are shown escaped in the header too: a line end in
  // them cannot make a line of the report's own.
  std::string odd = tests.path + "/odd\ntotal: 9 tests, 9 accepted";
  fs::create_directory(odd);
  std::ofstream(odd + "/t.in") << "1\n";
  std::ofstream(odd + "/t.ans") << "1\n";
  runner::Outcome named = judge({roomy(), "--stdio", odd, "--", "sh", "-c", "cat\necho >/dev/null"});
  EXPECT_EQ(named.console.find("\ntotal: 9"), std::string::npos) << named.console;
  EXPECT_NE(named.console.find("judge: sh -c cat\\x0aecho >/dev/null on "), std::string::npos) << named.console;
  EXPECT_NE(named.console.find("/odd\\x0atotal: 9 tests, 9 accepted, standard input"), std::string::npos)
      << named.console;
  EXPECT_NE(row(named.console, "t").find(" accepted "), std::string::npos) << named.console;
}

struct Refusal {
  std::vector<std::string> args;  // "SUBJECT", "EMPTY" and "TESTS" stand for those paths
  int status;
  std::string message;
};

TEST(Judge, RefusesWithOneLine) {
  Folder scripts, empty, tests({{"t.in", "echo\n1\n"}, {"t.ans", "1\n"}}), plain(Files{{"not_run", "#!/bin/sh\n"}});
  std::string subject = startable("judge_subject", scripts), not_run = plain.path + "/not_run";
  fs::permissions(not_run, fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<Refusal> refusals = {
      {{}, 2, "expected PROGRAM and DIR, got 0 words"},
      {{"SUBJECT"}, 2, "expected PROGRAM and DIR, got 1 words"},
      {{"--time-limit=abc", "SUBJECT", "TESTS"}, 2, "--time-limit takes a whole number from 1 to 3600000, not 'abc'"},
      {{"--time-limit=0", "SUBJECT", "TESTS"}, 2, "--time-limit takes a whole number"},
      {{"--memory-limit=-5", "SUBJECT", "TESTS"}, 2, "--memory-limit takes a whole number"},
      {{"SUBJECT", "TESTS", "--time-limit"}, 2, "--time-limit needs a value"},
      {{"--bogus", "SUBJECT", "TESTS"}, 2, "unknown option '--bogus'"},
      {{"--bogus=1", "SUBJECT", "TESTS"}, 2, "unknown option '--bogus=1'"},
      {{"SUBJECT", "TESTS"}, 2, "judge_subject: task unknown, give it with --task=WORD"},
      {{"--task=probe", "/nonexistent/prog", "TESTS"}, 3, "/nonexistent/prog: no such program"},
      {{"--task=probe", "SUBJECT", "/nonexistent/dir"}, 3, "/nonexistent/dir: no such folder"},
      {{"--task=probe", "SUBJECT", "EMPTY"}, 3, ": no tests (no NAME.in files)"},
      {{"--task=probe", "TESTS", "--"}, 2, "no COMMAND after '--'"},
      {{"--stdio", "TESTS", "/nonexistent/dir", "--", "sh"}, 3, "/nonexistent/dir: no such folder"},
      {{"--time-limit= 5", "SUBJECT", "TESTS"}, 2, "--time-limit takes a whole number"},
      {{"--memory-limit=\t5", "SUBJECT", "TESTS"}, 2, "--memory-limit takes a whole number"},
      {{"--output-limit=0", "SUBJECT", "TESTS"}, 2, "--output-limit takes a whole number from 1"},
      {{"--checker=", "SUBJECT", "TESTS"}, 2, "--checker takes a command"},
      // After "--" a word is PROGRAM even where it reads as an option.
      {{"--task=probe", "--", "--help", "TESTS"}, 3, "--help: no such program"},
      {{"--task=probe", "NOEXEC", "TESTS"}, 3, "not_run: not executable"},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> args;
    for (const std::string& a : r.args)
      args.push_back(a == "SUBJECT"  ? subject
                     : a == "EMPTY"  ? empty.path
                     : a == "TESTS"  ? tests.path
                     : a == "NOEXEC" ? not_run
                                     : a);
    runner::Outcome o = judge(args);
    EXPECT_EQ(o.exit_code, r.status) << r.message << ": " << o.err;
    EXPECT_EQ(o.err.rfind("judge: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_EQ(o.console, "") << o.console;
  }
  runner::Outcome help = judge({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.console.rfind("Usage: judge [OPTIONS] PROGRAM DIR\n", 0), 0u) << help.console;
  for (const char* form : {"\n  judge [OPTIONS] DIR... -- COMMAND [ARG...]\n", "\n  --stdio  "})
    EXPECT_NE(help.console.find(form), std::string::npos) << help.console;
}

// The processes whose working directory lies under `dir`, as /proc shows them; with `folder`,
// only those whose working directory is named so.
int processes_under(const std::string& dir, const std::string& folder = "") {
  int found = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
    if (!ec && cwd.string().rfind(dir, 0) == 0 && (folder.empty() || cwd.filename() == folder)) ++found;
  }
  return found;
}

// A checker that takes its time over the test whose expected answer says "slow".
const char kSlowChecker[] = "#!/bin/sh\ngrep -q slow \"$2\" && sleep 60\nexit 42\n";

// A judge told to stop (a termination, as `timeout` sends, an interrupt or a quit) while a
// program or its checker runs ends it, gives the test it cut short no verdict, prints the total
// of the tests before it, removes its scratch directory and is ended by the signal itself.
TEST(Judge, StoppedItLeavesNothingRunningOrBehind) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT})
    for (bool in_checker : {false, true}) {
      Folder scripts, tmp, report,
          tests({{"0.in", "echo\n1\n"},
                 {"0.ans", "1\n"},
                 {"a.in", in_checker ? "echo\n1\n" : "sleep\n"},
                 {"a.ans", in_checker ? "slow\n" : "1\n"},
                 {"b.in", "echo\n1\n"},
                 {"b.ans", "1\n"}});
      std::vector<std::string> args = {"--task=probe", "--time-limit=60000", startable("judge_subject", scripts),
                                       tests.path};
      if (in_checker) {
        std::ofstream(scripts.path + "/check") << kSlowChecker;
        fs::permissions(scripts.path + "/check", fs::perms::owner_all);
        args.insert(args.end() - 2, "--checker=" + scripts.path + "/check");
      }
      pid_t pid = start_judge(args, report.path + "/console", tmp.path);
      // Until the second test's program or checker runs in its folder of the scratch.
      std::string folder = in_checker ? "check1.0" : "1.0";
      for (int waited = 0; processes_under(tmp.path, folder) == 0 && waited < 600; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_GT(processes_under(tmp.path, folder), 0) << "the test never started";
      kill(pid, sig);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << in_checker << " " << status;
      for (int waited = 0; processes_under(tmp.path) > 0 && waited < 100; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(processes_under(tmp.path), 0) << "the program outlived the judge";
      EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch directory was left";
      std::ifstream in(report.path + "/console");
      std::string console((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(row(console, "0").find(" accepted "), std::string::npos) << console;
      EXPECT_NE(row(console, "a").find(" interrupted "), std::string::npos) << console;
      EXPECT_EQ(row(console, "b"), "") << console;
      EXPECT_NE(console.find("total: 1 test, 1 accepted; CPU"), std::string::npos) << console;
      EXPECT_NE(console.find("; interrupted\n"), std::string::npos) << console;
    }
}

// What a program does to its files and folders outside its answer wins it nothing and costs
// no other test: an answer that is a link to the expected one, an expected answer rewritten
// (its own and a later test's), the judge's scratch folder removed or moved away.
TEST(Judge, WhatAProgramDoesToTheTestsFilesWinsItNothing) {
  Folder tests({{"a.in", "1\n"}, {"a.ans", "right\n"}, {"b.in", "1\n"}, {"b.ans", "right\n"}});
  std::string ans = fs::canonical(tests.path).string() + "/a.ans";
  runner::Outcome linked = judge({roomy(), "--task=probe", tests.path, "--", "ln", "-s", ans, "probe.out"});
  EXPECT_NE(row(linked.console, "a").find(" wrong answer "), std::string::npos) << linked.console;
  EXPECT_NE(row(linked.console, "a").find("is a symbolic link, not followed"), std::string::npos) << linked.console;
  std::string rewrite =
      "for f in '" + fs::canonical(tests.path).string() + "'/*.ans; do echo wrong > \"$f\"; done; echo wrong";
  runner::Outcome rewritten = judge({roomy(), "--stdio", tests.path, "--", "sh", "-c", rewrite});
  EXPECT_EQ(rewritten.exit_code, 1) << rewritten.console;
  EXPECT_NE(row(rewritten.console, "a").find(" wrong answer "), std::string::npos) << rewritten.console;
  EXPECT_NE(row(rewritten.console, "b").find(" test unreadable "), std::string::npos) << rewritten.console;
  EXPECT_NE(row(rewritten.console, "b").find("b.ans changed after judging began"), std::string::npos)
      << rewritten.console;
  // A later test's NAME.rejected emptied, so that any message would do: that test is unreadable.
  Folder rejecting({{"a.in", "1\n"}, {"a.ans", "1\n"}, {"b.in", "x\n"}, {"b.rejected", "must say this\n"}});
  std::string empty_it = "read x; if [ \"$x\" = 1 ]; then : > '" + fs::canonical(rejecting.path).string() +
                         "/b.rejected'; echo 1; else echo 'p: no' >&2; exit 1; fi";
  runner::Outcome emptied = judge({roomy(), "--stdio", rejecting.path, "--", "sh", "-c", empty_it});
  EXPECT_EQ(emptied.exit_code, 1) << emptied.console;
  EXPECT_NE(row(emptied.console, "b").find(" test unreadable "), std::string::npos) << emptied.console;
  EXPECT_NE(row(emptied.console, "b").find("b.rejected changed after judging began"), std::string::npos)
      << emptied.console;
  for (const char* spoil :
       {"rm -rf -- \"$(dirname \"$PWD\")\"; echo 1", "mv -- \"$(dirname \"$PWD\")\" \"$TMPDIR/gone\"; echo 1",
        "chmod 0 ..; echo 1", "mkdir -p ../2.0 ../x/y; touch ../3.0; chmod 0 ../x; echo 1",
        // Folders nested deeper than the judge holds descriptors open for at once.
        "i=0; while [ $i -lt 600 ]; do mkdir d && cd d || exit 1; i=$((i + 1)); done; chmod 0 .; echo 1"}) {
    Folder tmp,
        spoiled(
            {{"1.in", "1\n"}, {"1.ans", "1\n"}, {"2.in", "1\n"}, {"2.ans", "1\n"}, {"3.in", "1\n"}, {"3.ans", "1\n"}});
    const char* was = std::getenv("TMPDIR");
    std::string before = was ? was : "";
    setenv("TMPDIR", tmp.path.c_str(), 1);
    runner::Outcome o = judge({roomy(), "--stdio", spoiled.path, "--", "sh", "-c", spoil});
    if (was) {
      setenv("TMPDIR", before.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_EQ(o.exit_code, 0) << spoil << "\n" << o.console << o.err;
    EXPECT_NE(o.console.find("total: 3 tests, 3 accepted;"), std::string::npos) << spoil << "\n" << o.console;
    std::error_code ignored;
    fs::remove_all(tmp.path + "/gone", ignored);
    EXPECT_TRUE(fs::is_empty(tmp.path)) << spoil;
  }
}

// A 3 GiB sparse input reaches the program without a dense copy, and a 3 GiB sparse expected
// answer is compared without being read whole: the judge's peak stays far below either.
TEST(Judge, HugeSparseFilesCostNeitherDiskNorMemory) {
  Folder tests({{"in.ans", "sparse\n"}, {"ans.in", "1\n"}});
  const off_t huge = off_t{3} << 30;
  for (const char* name : {"/in.in", "/ans.ans"}) {
    int fd = open((tests.path + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, huge), 0);
    close(fd);
  }
  // The program says whether its input takes disk (more than 1 MiB of blocks) or not.
  runner::Outcome o =
      judge({roomy(), "--task=probe", tests.path, "--", "sh", "-c",
             "if [ $(stat -c %b probe.in) -lt 2048 ]; then echo sparse; else echo dense; fi > probe.out"});
  EXPECT_NE(row(o.console, "in").find(" accepted "), std::string::npos) << o.console << o.err;
  EXPECT_NE(row(o.console, "ans").find(" wrong answer "), std::string::npos) << o.console << o.err;
  EXPECT_NE(row(o.console, "ans").find("expected '\\x00\\x00"), std::string::npos) << o.console;
  EXPECT_LT(o.peak_kib, 256 * 1024) << "the judge read a huge file whole";
}

// A judge started with the child's signal ignored, as a caller may leave it, still waits for
// each program and sees how it ended: a crash after a right answer is no success.
TEST(Judge, AnIgnoredChildSignalHidesNoEnding) {
  if (runner::emulated()) GTEST_SKIP() << "env would start the judge without its emulator";
  if (std::system("env --ignore-signal=CHLD true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "this env cannot start a command with a signal ignored";
  Folder tests({{"t.in", "1\n"}, {"t.ans", "1\n"}});
  runner::Setup setup;
  setup.process.args = {
      "--ignore-signal=CHLD", runner::program("judge"), roomy(), "--stdio", tests.path, "--", "sh", "-c",
      "cat; kill -SEGV $$"};
  runner::Outcome o = runner::run("/usr/bin/env", "unused", setup);
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  EXPECT_NE(row(o.console, "t").find(" runtime error "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, "t").find("signal 11"), std::string::npos) << o.console;
}

// A report that cannot be written ends the run with a message and a failure, not a success.
TEST(Judge, AReportThatCannotBeWrittenIsAFailure) {
  Folder tests({{"t.in", "1\n"}, {"t.ans", "1\n"}});
  runner::Setup setup;
  setup.process.args = {roomy(), "--stdio", tests.path, "--", "cat"};
  setup.console = runner::StdoutFull{};
  runner::Outcome o = runner::run(runner::program("judge"), "unused", setup);
  EXPECT_EQ(o.exit_code, 3) << o.err;
  EXPECT_EQ(o.err, "judge: cannot write the report: No space left on device\n");
}

TEST(Judge, AcceptsEveryExampleOfEveryProgram) {
  Folder scripts;
  for (const auto& [program, task] : records::tree().programs) {
    std::string dir = std::string(EXAMPLES_DIR) + "/" + task;
    int tests = 0;
    for (const auto& entry : fs::directory_iterator(dir)) tests += entry.path().extension() == ".in";
    ASSERT_GT(tests, 1) << dir;
    runner::Outcome o = judge({roomy(), startable(program, scripts), dir});
    EXPECT_EQ(o.exit_code, 0) << program << "\n" << o.console << o.err;
    std::string total = "total: " + std::to_string(tests) + " tests, " + std::to_string(tests) + " accepted;";
    EXPECT_NE(o.console.find(total), std::string::npos) << program << "\n" << o.console;
  }
}

}  // namespace
