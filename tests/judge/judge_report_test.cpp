// judge --format: the JSON and JUnit reports of a folder with several verdicts and a test name
// of awkward bytes, read back by python3's own parsers where it is there; their exit status,
// the table left as it was, an interrupted run's document, a refused form, and the escapes
// themselves in process, byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../judge/report.h"
#include "judge_fixture.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

using namespace judge_fixture;

// Read strictly as UTF-8, so that a byte that is not would fail the read, as the parse would.
const char kJsonSummary[] =
    "import json, sys\n"
    "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "print(d['program'], d['limits'], d['stdio'], d['task'], d['interrupted'])\n"
    "for f in d['folders']:\n"
    "    for t in f['tests']:\n"
    "        print(ascii(t['name']), t['code'], t['verdict'], t['cpu_ms'] is None, t['peak_mib'] is None,\n"
    "              type(t['peak_at_most']).__name__, ascii(t['note']))\n"
    "    v = f['totals']['verdicts']\n"
    "    print(f['totals']['tests'], sorted(k for k in v if v[k]), f['interrupted'], f.get('interrupted_test'))\n";

const char kJunitSummary[] =
    "import sys, xml.etree.ElementTree as E\n"
    "r = E.parse(sys.argv[1]).getroot()\n"
    "print(r.tag, r.get('tests'), r.get('failures'), r.get('errors'), r.get('skipped'))\n"
    "for s in r.iter('testsuite'):\n"
    "    print(s.get('tests'), s.get('failures'), s.get('errors'), s.get('skipped'),\n"
    "          [p.get('name') for p in s.iter('property')])\n"
    "    for c in s.iter('testcase'):\n"
    "        print(ascii(c.get('name')), *[e.tag + ' ' + str(e.get('type')) + ' ' + ascii(e.get('message')) for e in "
    "c])\n";

// Told by its input what to do: pass, answer wrong, fail with an odd line, spin.
const char kActs[] =
    "read w; case $w in ok) echo ok;; wa) echo no;; "
    "rte) printf 'bad \\002\\376 \"<&\\n' >&2; exit 4;; tle) while :; do :; done;; esac";

// a accepted, b wrong, c a runtime error, d out of time, e no answer, and an accepted test named
// with a line end, a control byte and a byte that is not UTF-8.
const char kOddName[] = "n\n\x01\xff";
Files mixed() {
  return {{"a.in", "ok\n"},
          {"a.ans", "ok\n"},
          {"b.in", "wa\n"},
          {"b.ans", "ok\n"},
          {"c.in", "rte\n"},
          {"c.ans", "ok\n"},
          {"d.in", "tle\n"},
          {"d.ans", "ok\n"},
          {"e.in", "ok\n"},
          {std::string(kOddName) + ".in", "ok\n"},
          {std::string(kOddName) + ".ans", "ok\n"}};
}

// A spin of 300 ms of CPU is stopped by its CPU limit; under an emulator on a loaded machine it
// may get less than a third of the wall clock, which then stops it first, with the wall's note.
std::string cpu_stopped(std::string document) {
  if (!runner::emulated()) return document;
  const std::string note = "wall clock, the program waited";
  std::size_t at = document.find("\"note\": \"" + note + "\"");
  if (at != std::string::npos) document.replace(at + 9, note.size(), "");
  at = document.find("time limit exceeded: " + note + "\"");
  if (at != std::string::npos) document.erase(at + 19, note.size() + 2);
  return document;
}

runner::Outcome judged(const std::string& format, const Folder& tests) {
  std::vector<std::string> args = {"--time-limit=300", "--stdio", tests.path, "--", "sh", "-c", kActs};
  if (!format.empty()) args.insert(args.begin(), format);
  return judge_fixture::judge(args);
}

TEST(JudgeReport, JsonHoldsEveryVerdictAndParses) {
  Folder tests(mixed());
  runner::Outcome o = judged("--format=json", tests);
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  for (const char* text :
       {"\"code\": \"AC\"", "\"verdict\": \"wrong answer\", \"code\": \"WA\"", "\"code\": \"RTE\"",
        "\"verdict\": \"time limit exceeded\", \"code\": \"TLE\"",
        "\"name\": \"e\", \"verdict\": \"no expected answer\", \"code\": \"NA\", \"cpu_ms\": null",
        "\"name\": \"n\\u000a\\u0001\\u00ff\"", "\"note\": \"exit status 4: bad \\u0002\\u00fe \\\"<&\"",
        "\"limits\": {\"cpu_ms\": 300, \"wall_ms\": 900,", "\"interrupted\": false\n}\n"})
    EXPECT_NE(o.console.find(text), std::string::npos) << text << "\n" << o.console;
  if (!have_python()) GTEST_SKIP() << "python3 is not there to parse the document";
  EXPECT_EQ(python(kJsonSummary, cpu_stopped(o.console)),
            "sh {'cpu_ms': 300, 'wall_ms': 900, 'memory_mib': 256, 'output_mib': 256} True None False\n"
            "'a' AC accepted False False bool ''\n"
            "'b' WA wrong answer False False bool \"token 1 (line 1) is 'no', expected 'ok'\"\n"
            "'c' RTE runtime error False False bool 'exit status 4: bad \\x02\\xfe \"<&'\n"
            "'d' TLE time limit exceeded False False bool ''\n"
            "'e' NA no expected answer True True NoneType 'none of e.ans, e.out'\n"
            "'n\\n\\x01\\xff' AC accepted False False bool ''\n"
            "6 ['AC', 'NA', 'RTE', 'TLE', 'WA'] False None\n"
            "status 0\n")
      << o.console;
}

TEST(JudgeReport, JunitCountsFailuresAndErrorsAndParses) {
  Folder tests(mixed());
  runner::Outcome o = judged("--format=junit", tests);
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  for (const char* text :
       {"<testsuite name=\"", "tests=\"6\" failures=\"2\" errors=\"2\"",
        "<testcase name=\"n\\x0a\\x01\\xff\" classname=\"",
        "<error message=\"runtime error: exit status 4: bad \\x02\\xfe &quot;&lt;&amp;\" type=\"RTE\"/>",
        "<failure message=\"wrong answer: token 1 (line 1) is &apos;no&apos;"})
    EXPECT_NE(o.console.find(text), std::string::npos) << text << "\n" << o.console;
  if (!have_python()) GTEST_SKIP() << "python3 is not there to parse the document";
  EXPECT_EQ(python(kJunitSummary, cpu_stopped(o.console)),
            "testsuites 6 2 2 0\n"
            "6 2 2 0 []\n"
            "'a'\n"
            "'b' failure WA \"wrong answer: token 1 (line 1) is 'no', expected 'ok'\"\n"
            "'c' error RTE 'runtime error: exit status 4: bad \\\\x02\\\\xfe \"<&'\n"
            "'d' failure TLE 'time limit exceeded'\n"
            "'e' error NA 'no expected answer: none of e.ans, e.out'\n"
            "'n\\\\x0a\\\\x01\\\\xff'\n"
            "status 0\n")
      << o.console;
}

// The same exit status in every form, for a folder that fails and for one that passes.
TEST(JudgeReport, EveryFormExitsAsTheTableDoes) {
  Folder failing(mixed()), passing({{"a.in", "ok\n"}, {"a.ans", "ok\n"}});
  for (const Folder* tests : {&failing, &passing}) {
    int table = judged("", *tests).exit_code;
    EXPECT_EQ(table, tests == &failing ? 1 : 0);
    for (const char* format : {"--format=table", "--format=json", "--format=junit"})
      EXPECT_EQ(judged(format, *tests).exit_code, table) << format;
  }
}

// Without a run there is no timing, so the table is known to the byte: two folders, the name
// column as wide as the first folder's widest.
TEST(JudgeReport, TheTableIsAsItWas) {
  Folder one(Files{{"long-name.in", "x\n"}, {"b.in", "x\n"}}), two(Files{{"c.in", "x\n"}});
  std::string want = "judge: cat on " + one.path +
                     ", standard input and output, 2 tests, CPU 1000 ms, wall 3000 ms, memory 256 MiB\n" +
                     "test       verdict                CPU ms  peak MiB\n"
                     "b          no expected answer          -         -  none of b.ans, b.out\n"
                     "long-name  no expected answer          -         -  none of long-name.ans, long-name.out\n"
                     "total: 2 tests, 0 accepted, 2 no expected answer; CPU 0 ms in all, peak 0.0 MiB\n"
                     "judge: cat on " +
                     two.path + ", standard input and output, 1 test, CPU 1000 ms, wall 3000 ms, memory 256 MiB\n" +
                     "test       verdict                CPU ms  peak MiB\n"
                     "c          no expected answer          -         -  none of c.ans, c.out\n"
                     "total: 1 test, 0 accepted, 1 no expected answer; CPU 0 ms in all, peak 0.0 MiB\n";
  for (bool asked : {false, true}) {
    std::vector<std::string> args = {"--stdio", one.path, two.path, "--", "cat"};
    if (asked) args.insert(args.begin(), "--format=table");
    runner::Outcome o = judge_fixture::judge(args);
    EXPECT_EQ(o.exit_code, 1) << asked;
    EXPECT_EQ(o.console, want) << asked;
  }
}

// Stopped by a termination while the first folder's second test runs, the judge still ends the
// document, says it was interrupted, leaves the folder it never reached out, and is ended by the
// signal.
TEST(JudgeReport, AnInterruptedRunEndsItsDocument) {
  for (const char* format : {"--format=json", "--format=junit"}) {
    Folder marks, report, tests({{"1.in", "1\n"}, {"1.ans", "1\n"}, {"2.in", "2\n"}, {"2.ans", "2\n"}}),
        later({{"3.in", "3\n"}, {"3.ans", "3\n"}});
    std::string mark = marks.path + "/started";
    std::string console = report.path + "/console";
    pid_t pid = start_judge({format, "--time-limit=60000", "--stdio", tests.path, later.path, "--", "sh", "-c",
                             "read x; if [ $x = 2 ]; then : > '" + mark + "'; sleep 60; fi; echo $x"},
                            console);
    for (int waited = 0; !fs::exists(mark) && waited < 1200; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(mark)) << "the second test never started";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << format << " " << status;
    std::string document = runner::read_file(console);
    bool json = std::string(format) == "--format=json";
    EXPECT_NE(
        document.find(json ? "\"interrupted\": true, \"interrupted_test\": \"2\"}\n  ],\n  \"interrupted\": true\n}\n"
                           : "<skipped message=\"interrupted\"/>"),
        std::string::npos)
        << document;
    if (!have_python()) continue;
    EXPECT_EQ(python(json ? kJsonSummary : kJunitSummary, document),
              json ? "sh {'cpu_ms': 60000, 'wall_ms': 180000, 'memory_mib': 256, 'output_mib': 256} True None True\n"
                     "'1' AC accepted False False bool ''\n"
                     "1 ['AC'] True 2\n"
                     "status 0\n"
                   : "testsuites 2 0 0 1\n"
                     "2 0 0 1 ['interrupted']\n"
                     "'1'\n"
                     "'2' skipped None 'interrupted'\n"
                     "status 0\n")
        << document;
  }
}

TEST(JudgeReport, AnUnknownFormIsRefused) {
  Folder tests({{"t.in", "1\n"}, {"t.ans", "1\n"}});
  for (const char* bogus : {"--format=bogus", "--format=JSON", "--format="}) {
    runner::Outcome o = judge_fixture::judge({bogus, "--stdio", tests.path, "--", "cat"});
    EXPECT_EQ(o.exit_code, 2) << bogus;
    std::string value = std::string(bogus).substr(9);
    EXPECT_EQ(o.err,
              "judge: --format takes table, json or junit, not '" + value + "' (judge --help shows the usage)\n");
    EXPECT_EQ(o.console, "");
  }
}

struct Escape {
  std::string text, json, xml;
};

// Each byte as the two forms must hold it: JSON keeps valid UTF-8 and escapes the rest as
// \u00XX; XML keeps what XML 1.0 may hold and shows the rest as \xNN.
TEST(JudgeReport, EveryByteIsEscapedAsItsFormNeeds) {
  const std::vector<Escape> cases = {
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a&quot;b\\c"},
      {"&<>'", "\"&<>'\"", "&amp;&lt;&gt;&apos;"},
      {"\t\n\r\x01\x7f", "\"\\u0009\\u000a\\u000d\\u0001\\u007f\"", "\\x09\\x0a\\x0d\\x01\\x7f"},
      {std::string("\0x", 2), "\"\\u0000x\"", "\\x00x"},
      // é, the euro sign, U+FFFD and an emoji: valid UTF-8 of two, three and four bytes.
      {"\xc3\xa9\xe2\x82\xac\xef\xbf\xbd\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xef\xbf\xbd\xf0\x9f\x98\x80\"",
       "\xc3\xa9\xe2\x82\xac\xef\xbf\xbd\xf0\x9f\x98\x80"},
      // A lone byte, an overlong form, a surrogate, past U+10FFFF, a sequence cut short.
      {"\xff", "\"\\u00ff\"", "\\xff"},
      {"\xc0\x80", "\"\\u00c0\\u0080\"", "\\xc0\\x80"},
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", "\\xf4\\x90\\x80\\x80"},
      {"\xe2\x82", "\"\\u00e2\\u0082\"", "\\xe2\\x82"},
      // U+FFFE is UTF-8 but no XML character.
      {"\xef\xbf\xbe", "\"\xef\xbf\xbe\"", "\\xef\\xbf\\xbe"},
  };
  for (const Escape& c : cases) {
    EXPECT_EQ(judge::report::json(c.text), c.json) << c.json;
    EXPECT_EQ(judge::report::xml(c.text), c.xml) << c.xml;
  }
}

}  // namespace
