// judge --jobs, black-box: the rows of one at a time in every report form, tests that really
// overlap (each waits for a partner's marker), each test's own limits, a worker that dies, is
// stopped, is sent a stop signal or loses its scratch folder, an interrupt that ends every tree
// and the report, and the values refused. No row times anything: overlap is shown by what tests see.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "judge_fixture.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

using namespace judge_fixture;

const char kTimed[] = "a limit of 1000 ms is within the emulator's own start-up and translation";
const char kOrphans[] = "qemu-user refuses PR_SET_CHILD_SUBREAPER: an orphan goes to init, out of the judge's sight";

// The report with what may differ between two runs of the same tests (CPU, peak memory, the
// peak's bound, JUnit's seconds) made '#', so that two runs' reports compare whole.
std::string without_measures(const std::string& report) {
  static const std::regex row(R"(^(\S+ +[a-z][a-z ]*?) +(-|\d+) +(-|(<=)?\d+\.\d)(.*)$)",
                              std::regex::multiline | std::regex::ECMAScript);
  std::string out = std::regex_replace(report, row, "$1 # #$5");
  for (const auto& [from, to] : {std::pair<const char*, const char*>{R"(CPU \d+ ms in all, peak (<=)?[\d.]+ MiB)",
                                                                     "CPU # ms in all, peak # MiB"},
                                 {R"("cpu_ms": \d+, "peak_mib": [\d.]+)", "\"cpu_ms\": #, \"peak_mib\": #"},
                                 {R"("peak_at_most": (true|false))", "\"peak_at_most\": #"},
                                 {R"(time="[\d.]+")", "time=\"#\""}})
    out = std::regex_replace(out, std::regex(from), to);
  return out;
}

// The verdict words of each row of a table, in order, as "name verdict".
std::vector<std::string> verdicts(const std::string& table) {
  static const std::regex row(R"(^(\S+) +([a-z][a-z ]*?) +(-|\d+) +(-|(<=)?\d+\.\d))");
  std::vector<std::string> out;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.rfind("judge: ", 0) != 0 && std::regex_search(line, m, row)) out.push_back(m[1].str() + " " + m[2].str());
  }
  return out;
}

// Told by its input how long to wait and how to end: answer right, wrong, fail, reject.
const char kActs[] =
    "read t act; sleep $t; case $act in ok) echo ok;; wa) echo no;; "
    "rte) echo 'bad line' >&2; exit 4;; rj) echo 'no such input' >&2; exit 1;; esac";

// Waiting different times, they end out of the folder's order; e has no answer, f must be
// rejected; a second folder follows the first.
TEST(JudgeJobs, GivesTheRowsOfOneAtATimeInEveryForm) {
  Folder tests({{"a.in", "0.5 ok\n"},
                {"a.ans", "ok\n"},
                {"b.in", "0.3 wa\n"},
                {"b.ans", "ok\n"},
                {"c.in", "0.1 rte\n"},
                {"c.ans", "ok\n"},
                {"d.in", "0 ok\n"},
                {"d.ans", "ok\n"},
                {"e.in", "0 ok\n"},
                {"f.in", "0.4 rj\n"},
                {"f.rejected", ""},
                {"g.in", "0.2 ok\n"},
                {"g.ans", "ko\n"}}),
      later({{"x.in", "0.2 wa\n"}, {"x.ans", "ok\n"}, {"y.in", "0 ok\n"}, {"y.ans", "ok\n"}});
  for (const char* format : {"--format=table", "--format=json", "--format=junit"}) {
    runner::Outcome one = judge({format, roomy(), "--stdio", tests.path, later.path, "--", "sh", "-c", kActs});
    runner::Outcome four =
        judge({format, "--jobs=4", roomy(), "--stdio", tests.path, later.path, "--", "sh", "-c", kActs});
    EXPECT_EQ(four.exit_code, 1) << format << "\n" << four.console << four.err;
    EXPECT_EQ(four.exit_code, one.exit_code) << format;
    EXPECT_EQ(four.err, one.err) << format;
    // The settings say how many side by side; all else is as one at a time.
    std::string shown = std::string(format) == "--format=table" ? ", 4 side by side" : "\"jobs\": 4";
    std::string said = std::string(format) == "--format=table" ? "" : "\"jobs\": 1";
    std::string settled = four.console;
    if (format != std::string("--format=junit")) {
      ASSERT_NE(settled.find(shown), std::string::npos) << format << "\n" << four.console;
      for (std::size_t at; (at = settled.find(shown)) != std::string::npos;) settled.replace(at, shown.size(), said);
    }
    EXPECT_EQ(without_measures(settled), without_measures(one.console)) << format;
    if (std::string(format) == "--format=table") {
      EXPECT_EQ(verdicts(four.console), (std::vector<std::string>{"a accepted", "b wrong answer", "c runtime error",
                                                                  "d accepted", "e no expected answer", "f accepted",
                                                                  "g wrong answer", "x wrong answer", "y accepted"}))
          << four.console;
    }
  }
}

// Each test leaves a marker and waits (bounded) for its partner's: 0 with 1, 2 with 3. Two side
// by side, each pair meets; one at a time, the first of a pair waits in vain. A test that starts
// with more than two markers of tests not yet ended saw more than two at once.
TEST(JudgeJobs, TestsReallyRunSideBySide) {
  Folder marks, tests;
  fs::create_directory(marks.path + "/S");
  fs::create_directory(marks.path + "/E");
  for (int k = 0; k < 4; ++k) {
    std::ofstream(tests.path + "/" + std::to_string(k) + ".in") << k << " " << (k ^ 1) << "\n";
    std::ofstream(tests.path + "/" + std::to_string(k) + ".ans") << "together\n";
  }
  std::string bound = runner::emulated() ? "600" : "200";
  std::string script = "cd '" + marks.path +
                       "'; count() { n=0; for f in \"$1\"/*; do [ -e \"$f\" ] && n=$((n+1)); done; echo $n; }; "
                       "read x mate; : > S/$x; live=$(( $(count S) - $(count E) )); i=0; "
                       "while [ ! -e S/$mate ] && [ $i -lt " +
                       bound +
                       " ]; do sleep 0.05; i=$((i+1)); done; "
                       "[ -e S/$mate ] && sleep 0.3; : > E/$x; "
                       "if [ $live -gt 2 ]; then echo crowded; elif [ -e S/$mate ]; then echo together; "
                       "else echo alone; fi";
  runner::Outcome o = judge({"--jobs=2", roomy(), "--stdio", tests.path, "--", "sh", "-c", script});
  EXPECT_EQ(o.exit_code, 0) << o.console << o.err;
  EXPECT_EQ(verdicts(o.console), (std::vector<std::string>{"0 accepted", "1 accepted", "2 accepted", "3 accepted"}))
      << o.console;
}

// The CPU column of a row.
double cpu_column(const std::string& line) {
  static const std::regex row(R"(^\S+ +[a-z][a-z ]*? +(\d+) )");
  std::smatch m;
  return std::regex_search(line, m, row) ? std::stod(m[1].str()) : -1;
}

// Beside a test that spins and one that eats memory, each stopped at its own limit, two that
// wait longer than the CPU limit, within the wall clock, pass.
TEST(JudgeJobs, EachTestHasItsOwnLimits) {
  if (runner::emulated()) GTEST_SKIP() << kTimed;
  Folder scripts, tests({{"a.in", "eat\n"},
                         {"a.ans", "1\n"},
                         {"b.in", "spin\n"},
                         {"b.ans", "1\n"},
                         {"c.in", "wait 1500\n1\n"},
                         {"c.ans", "1\n"},
                         {"d.in", "wait 1500\n1\n"},
                         {"d.ans", "1\n"}});
  runner::Outcome o = judge({"--jobs=4", "--time-limit=1000", "--memory-limit=96", "--task=probe",
                             startable("judge_subject", scripts), tests.path});
  std::string what = o.console + o.err;
  EXPECT_EQ(o.exit_code, 1) << what;
  EXPECT_EQ(verdicts(o.console),
            (std::vector<std::string>{"a memory limit exceeded", "b time limit exceeded", "c accepted", "d accepted"}))
      << what;
  EXPECT_EQ(row(o.console, "b").find("wall clock"), std::string::npos) << what;
  EXPECT_GE(cpu_column(row(o.console, "b")), 1000) << what;
  EXPECT_LT(cpu_column(row(o.console, "b")), 2000) << what;
  for (const char* waited : {"c", "d"}) EXPECT_LT(cpu_column(row(o.console, waited)), 500) << what;
}

// The processes whose working directory lies under `dir`, as /proc shows them.
int processes_under(const std::string& dir) {
  int found = 0;
  std::error_code ec;
  std::string place = fs::canonical(dir, ec).string();
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    if (!std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0]))) continue;
    std::error_code gone;
    std::string cwd = fs::read_symlink(entry.path() / "cwd", gone).string();
    if (!gone && cwd.rfind(place, 0) == 0) ++found;
  }
  return found;
}

// Whether nothing works under `dir` any more, waiting a little for the kernel to finish a kill;
// what is left is ended, so that a failed row leaves nothing to the next.
bool none_left(const std::string& dir) {
  for (int waited = 0; processes_under(dir) > 0 && waited < 40; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bool none = processes_under(dir) == 0;
  std::error_code ec;
  std::string place = fs::canonical(dir, ec).string();
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::error_code gone;
    if (fs::read_symlink(entry.path() / "cwd", gone).string().rfind(place, 0) == 0 && !gone)
      kill(std::stoi(entry.path().filename().string()), SIGKILL);
  }
  return none;
}

// The judge's end, waited for `seconds` at most (then killed): its wait status, -1 when it hung.
int ended(pid_t pid, int seconds = 60) {
  for (int waited = 0; waited < seconds * 20; ++waited) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The program of b kills the worker that judges it and goes on waiting: b is a judge error, the
// others are judged, and what b left is ended with the run.
TEST(JudgeJobs, AWorkerThatDiesIsAJudgeError) {
  if (runner::emulated()) GTEST_SKIP() << kOrphans;
  Folder tmp, report,
      tests({{"a.in", "a\n"},
             {"a.ans", "a\n"},
             {"b.in", "die\n"},
             {"b.ans", "die\n"},
             {"c.in", "c\n"},
             {"c.ans", "c\n"},
             {"d.in", "d\n"},
             {"d.ans", "d\n"}});
  std::string console = report.path + "/console";
  pid_t pid = start_judge({"--jobs=2", "--time-limit=60000", "--stdio", tests.path, "--", "sh", "-c",
                           "read x; if [ $x = die ]; then kill -9 $PPID; sleep 600; fi; echo $x"},
                          console, tmp.path);
  int status = ended(pid);
  std::string out = runner::read_file(console);
  EXPECT_NE(status, -1) << "the judge hung\n" << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out;
  EXPECT_EQ(verdicts(out), (std::vector<std::string>{"a accepted", "b judge error", "c accepted", "d accepted"}))
      << out;
  EXPECT_NE(row(out, "b").find("worker judging it was killed by signal 9"), std::string::npos) << out;
  EXPECT_TRUE(none_left(tmp.path)) << "the dead worker's program outlived the judge";
  EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch directory was left";
}

// The judge run on `tests` with the program `sh -c script` and `flags`, TMPDIR `tmp`: its wait
// status (-1 when it hung for half a minute) and its console.
std::pair<int, std::string> judged_by(const std::vector<std::string>& flags, const std::vector<std::string>& tests,
                                      const std::string& script, const Folder& tmp) {
  Folder report;
  std::vector<std::string> args = flags;
  args.push_back("--stdio");
  args.insert(args.end(), tests.begin(), tests.end());
  for (const char* word : {"--", "sh", "-c"}) args.push_back(word);
  args.push_back(script);
  pid_t pid = start_judge(args, report.path + "/console", tmp.path);
  int status = ended(pid, 30);
  return {status, runner::read_file(report.path + "/console")};
}

// b's program sends its worker a stop signal, which the judge itself never got: b is a judge
// error naming it, the run goes on, and c, never given to the worker that is ending, is accepted.
TEST(JudgeJobs, AStopSignalSentToAWorkerIsAJudgeErrorOfItsTestAlone) {
  if (runner::emulated()) GTEST_SKIP() << kOrphans;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    Folder tmp, tests({{"a.in", "a\n"},
                       {"a.ans", "a\n"},
                       {"b.in", "hit\n"},
                       {"b.ans", "hit\n"},
                       {"c.in", "c\n"},
                       {"c.ans", "c\n"}});
    std::string script = "read x; if [ $x = hit ]; then kill -" + std::to_string(sig) + " $PPID; sleep 1; fi; echo $x";
    auto [status, out] = judged_by({"--jobs=2"}, {tests.path}, script, tmp);
    std::string what = std::to_string(sig) + "\n" + out;
    ASSERT_NE(status, -1) << "the judge hung\n" << what;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << what;
    EXPECT_EQ(verdicts(out), (std::vector<std::string>{"a accepted", "b judge error", "c accepted"})) << what;
    EXPECT_NE(row(out, "b").find("worker judging it was stopped by signal " + std::to_string(sig) + " ("),
              std::string::npos)
        << what;
    EXPECT_TRUE(none_left(tmp.path)) << "a program outlived the judge";
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch directory was left";
  }
}

// b's program stops its worker: past b's wall limit and a margin the worker is killed with its
// tree, and b is a judge error saying so.
TEST(JudgeJobs, AStoppedWorkerIsKilledPastItsTestsDeadline) {
  if (runner::emulated()) GTEST_SKIP() << kOrphans;
  Folder tmp, tests({{"a.in", "a\n"}, {"a.ans", "a\n"}, {"b.in", "stop\n"}, {"b.ans", "stop\n"}});
  auto [status, out] = judged_by({"--jobs=2", "--time-limit=500"}, {tests.path},
                                 "read x; if [ $x = stop ]; then kill -STOP $PPID; fi; echo $x", tmp);
  ASSERT_NE(status, -1) << "the judge hung on a stopped worker\n" << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out;
  EXPECT_EQ(verdicts(out), (std::vector<std::string>{"a accepted", "b judge error"})) << out;
  EXPECT_NE(row(out, "b").find("worker judging it gave no record within"), std::string::npos) << out;
  EXPECT_TRUE(none_left(tmp.path)) << "a program outlived the judge";
  EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch directory was left";
}

// Workers killed by their programs where no test of the folder is left to take their place, and
// a scratch folder a program removed (made anew by its worker, whose last program then kills it):
// each folder still starts with its workers, and nothing is left in TMPDIR.
TEST(JudgeJobs, LostWorkersAndScratchFoldersAreReplacedInTheJudgesOwn) {
  if (runner::emulated()) GTEST_SKIP() << kOrphans;
  const char script[] =
      "read x; case $x in rm) p=$(dirname \"$(pwd)\"); cd /; rm -rf \"$p\";; wait) sleep 1;; "
      "die) kill -9 $PPID; sleep 1;; esac; echo $x";
  struct Case {
    std::vector<Files> folders;
    std::vector<std::string> verdicts;
  };
  for (const Case& c :
       std::vector<Case>{{{{{"a.in", "die\n"}, {"a.ans", "die\n"}, {"b.in", "die\n"}, {"b.ans", "die\n"}},
                           {{"c.in", "c\n"}, {"c.ans", "c\n"}, {"d.in", "d\n"}, {"d.ans", "d\n"}}},
                          {"a judge error", "b judge error", "c accepted", "d accepted"}},
                         // b holds the other worker, so that c comes to the one whose scratch folder a removed.
                         {{{{"a.in", "rm\n"},
                            {"a.ans", "rm\n"},
                            {"b.in", "wait\n"},
                            {"b.ans", "wait\n"},
                            {"c.in", "die\n"},
                            {"c.ans", "die\n"}}},
                          {"a accepted", "b accepted", "c judge error"}}}) {
    Folder tmp;
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::string> paths;
    for (const Files& files : c.folders) {
      folders.push_back(std::make_unique<Folder>(files));
      paths.push_back(folders.back()->path);
    }
    auto [status, out] = judged_by({"--jobs=2"}, paths, script, tmp);
    ASSERT_NE(status, -1) << "the judge hung\n" << out;
    EXPECT_EQ(verdicts(out), c.verdicts) << out;
    EXPECT_TRUE(none_left(tmp.path)) << "a program outlived the judge\n" << out;
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "a scratch folder was left in TMPDIR\n" << out;
  }
}

// c's program removes the judge's folder of the workers' scratch folders: a worker that finds
// its own gone judges no more and names why on the test it was given; the workers that take
// their place are made in a folder the judge makes anew, so that the tests after are judged and
// nothing is left in TMPDIR. (Which tests meet a worker without its folder depends on timing.)
TEST(JudgeJobs, AFolderOfTheWorkersRemovedIsMadeAnewAndNeverInTmpdir) {
  if (runner::emulated()) GTEST_SKIP() << kOrphans;
  Files files;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
    for (const char* end : {".in", ".ans"}) files.push_back({std::string(name) + end, std::string(name) + "\n"});
  Folder tmp, tests(files);
  const char script[] =
      "read x; echo $x; sleep 0.05; r=$(dirname \"$(dirname \"$PWD\")\"); "
      // The other worker may be making a folder in it meanwhile, which fails one removal.
      "if [ $x = c ]; then for k in 1 2 3 4 5 6 7 8 9 10; do rm -rf \"$r\" 2>/dev/null && break; done; fi; true";
  auto [status, out] = judged_by({"--jobs=2"}, {tests.path}, script, tmp);
  ASSERT_NE(status, -1) << "the judge hung\n" << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out;
  std::vector<std::string> rows = verdicts(out);
  ASSERT_EQ(rows.size(), 8u) << out;
  // Besides the workers that find the folder gone, the one test that starts beside c as the
  // folder goes may find its own folder gone under it.
  int removed = 0, cut_under = 0;
  for (const std::string& r : rows) {
    std::string name = r.substr(0, 1);
    if (r == name + " accepted") continue;
    bool found_gone = row(out, name).find("found the judge's folder for its workers removed") != std::string::npos;
    EXPECT_TRUE(r == name + " judge error" || !found_gone) << out;
    ++(found_gone ? removed : cut_under);
  }
  // Each of the two workers made before the folder went judges no more than once after, and at
  // most one of d to h ran before it went: at least two of them were judged by their successors.
  EXPECT_TRUE(removed >= 1 && removed <= 2) << out;
  EXPECT_LE(cut_under, 1) << out;
  for (const char* judged : {"a accepted", "b accepted", "c accepted"}) EXPECT_EQ(rows[judged[0] - 'a'], judged) << out;
  EXPECT_GE(std::count_if(rows.begin() + 3, rows.end(),
                          [](const std::string& r) { return r.find(" accepted") != std::string::npos; }),
            2)
      << out;
  EXPECT_TRUE(none_left(tmp.path)) << "a program outlived the judge\n" << out;
  EXPECT_TRUE(fs::is_empty(tmp.path)) << "a scratch folder was left in TMPDIR\n" << out;
}

// Stopped while three tests wait, each with a daemon in a session of its own, the judge ends
// every tree, reports the test before them and names the three cut short, in each form, removes
// its scratch and is ended by the signal; the test never started is left out.
TEST(JudgeJobs, AnInterruptEndsEveryTreeAndTheReport) {
  if (runner::emulated()) GTEST_SKIP() << kOrphans;
  for (int sig : {SIGTERM, SIGINT})
    for (const std::string format : {"table", "json", "junit"}) {
      Folder scripts, tmp, report, a, b, c;
      Files files = {{"0.in", "wait 0\n1\n"}, {"0.ans", "1\n"}, {"d.in", "wait 0\n1\n"}, {"d.ans", "1\n"}};
      for (const auto& [name, dir] : {std::pair<std::string, const Folder*>{"a", &a}, {"b", &b}, {"c", &c}}) {
        files.push_back({name + ".in", "setsid_grandchild 600000\n" + dir->path + "\n"});
        files.push_back({name + ".ans", dir->path + "\n"});
      }
      Folder tests(files);
      std::string console = report.path + "/console";
      pid_t pid = start_judge({"--jobs=3", "--format=" + format, "--task=probe", "--time-limit=600000",
                               startable("judge_subject", scripts), tests.path},
                              console, tmp.path);
      auto started = [&] {
        for (const Folder* dir : {&a, &b, &c})
          if (runner::read_file(dir->path + "/pids").empty()) return false;
        return true;
      };
      for (int waited = 0; !started() && waited < 600; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!started()) kill(pid, SIGKILL), ended(pid);
      ASSERT_TRUE(started()) << "the three daemons never started";
      kill(pid, sig);
      int status = ended(pid);
      std::string out = runner::read_file(console), what = format + " " + std::to_string(sig) + "\n" + out;
      EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << " " << what;
      for (const Folder* dir : {&a, &b, &c}) EXPECT_TRUE(none_left(dir->path)) << "a daemon outlived the judge";
      EXPECT_TRUE(none_left(tmp.path)) << "a program outlived the judge";
      EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch directory was left";
      if (format == "table") {
        EXPECT_EQ(verdicts(out),
                  (std::vector<std::string>{"0 accepted", "a interrupted", "b interrupted", "c interrupted"}))
            << what;
        EXPECT_NE(out.find("\ntotal: 1 test, 1 accepted; CPU"), std::string::npos) << what;
        EXPECT_NE(out.find("; interrupted\n"), std::string::npos) << what;
        continue;
      }
      std::string parsed =
          !have_python() ? ""
          : format == "json"
              ? python(
                    "import json, sys\nd = json.load(open(sys.argv[1], encoding='utf-8'))\nf = d['folders'][0]\n"
                    "print([t['name'] for t in f['tests']], f['interrupted_tests'], f['interrupted_test'], "
                    "f['totals']['tests'], d['interrupted'])\n",
                    out)
              : python(
                    "import sys, xml.etree.ElementTree as E\nr = E.parse(sys.argv[1]).getroot()\n"
                    "print(r.get('tests'), r.get('skipped'), [(c.get('name'), [e.tag for e in c]) "
                    "for c in r.iter('testcase')])\n",
                    out);
      if (parsed.empty()) {
        EXPECT_NE(out.find(format == "json" ? "\"interrupted_tests\": [\"a\", \"b\", \"c\"]" : "skipped=\"3\""),
                  std::string::npos)
            << what;
        continue;
      }
      EXPECT_EQ(parsed, format == "json" ? "['0'] ['a', 'b', 'c'] a 1 True\nstatus 0\n"
                                         : "4 3 [('0', []), ('a', ['skipped']), ('b', ['skipped']), "
                                           "('c', ['skipped'])]\nstatus 0\n")
          << what;
    }
}

// A count from 1 to 64 in whole digits, refused otherwise in one line; with --stress, refused.
TEST(JudgeJobs, BadValuesAreRefused) {
  Folder tests({{"t.in", "1\n"}, {"t.ans", "1\n"}});
  for (const char* bad : {"0", "65", "-1", "+2", " 2", "2x", "1.5", "", "99999999999999999999"}) {
    runner::Outcome o = judge({std::string("--jobs=") + bad, "--stdio", tests.path, "--", "cat"});
    EXPECT_EQ(o.exit_code, 2) << bad;
    EXPECT_EQ(o.err, std::string("judge: --jobs takes a whole number from 1 to 64, not '") + bad +
                         "' (judge --help shows the usage)\n");
    EXPECT_EQ(o.console, "") << bad;
  }
  runner::Outcome stress = judge({"--jobs=2", "--stress=3", tests.path, "--", "cat"});
  EXPECT_EQ(stress.exit_code, 2);
  EXPECT_EQ(stress.err,
            "judge: --jobs judges a folder's tests side by side; --stress judges one instance at a time "
            "(judge --help shows the usage)\n");
  runner::Outcome missing = judge({"--stdio", "--jobs"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err, "judge: --jobs needs a value (judge --help shows the usage)\n");
  for (const std::vector<std::string>& good : {std::vector<std::string>{"--jobs=64"}, {"--jobs", "3"}, {"--jobs=1"}}) {
    std::vector<std::string> args = good;
    for (const char* a : {"--stdio", tests.path.c_str(), "--", "cat"}) args.push_back(a);
    runner::Outcome o = judge(args);
    EXPECT_EQ(o.exit_code, 0) << good[0] << o.err;
    EXPECT_NE(row(o.console, "t").find(" accepted "), std::string::npos) << good[0] << o.console;
  }
  runner::Outcome help = judge({"--help"});
  EXPECT_NE(help.console.find("\n  --jobs=N  "), std::string::npos) << help.console;
}

}  // namespace
