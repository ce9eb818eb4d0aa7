// judge --stress: the shrinker in process against a predicate and its bound of calls; the
// tasks' own instances and structured cut in process (each accepted by the task's program);
// then black-box, a user's generator and summing reference against a faulty solution (found, cut
// down to one short line, saved as a test the folder mode then judges) and a right one (all
// agree, nothing saved), the built-in generator of each task against faulty wrappers of its
// programs (each cut to the least instance that shows its fault) and a right solution of it, the
// run's plan in the JSON and JUnit reports read back by python3, the command lines and sides that
// are refused, a saved test that the plain run judges so whatever DIR holds or is named, and an
// interrupt during the last run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../judge/stress.h"
#include "../../judge/task_instances.h"
#include "judge_fixture.h"
#include "runner.h"

namespace {

using namespace judge_fixture;

std::vector<std::string> tokens_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  return tokens;
}

// Some line of the text holds both tokens 7 and 9.
bool seven_and_nine(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> t = tokens_of(line);
    if (std::count(t.begin(), t.end(), "7") && std::count(t.begin(), t.end(), "9")) return true;
  }
  return false;
}

struct Cut {
  std::string text;
  bool (*still)(const std::string&);
  std::size_t most;
  std::string smallest;  // empty: only that `still` holds for the result
};

TEST(Shrink, CutsLinesThenTokensWithinTheBoundOfCalls) {
  // Lines of noise, lines holding 7 or 9 alone, and one that holds both among other tokens.
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += std::to_string(i) + " " + std::to_string(i * 3 % 11) + (i % 7 != 1 ? "" : " 9") + "\n";
  text.insert(text.find('\n', text.size() / 2) + 1, "1 2 7\t4 5 9 6 8\n");
  auto three_lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n') >= 3; };
  const std::vector<Cut> cases = {
      {text, seven_and_nine, 500, "7\t9\n"},
      {text, +three_lines, 500, "\n\n\n"},
      {text, seven_and_nine, 12, ""},
      {text, seven_and_nine, 1, ""},
  };
  for (const Cut& c : cases) {
    std::size_t calls = 0;
    std::string got = judge::stress::shrink(
        c.text,
        [&](const std::string& t) {
          ++calls;
          return c.still(t);
        },
        c.most);
    EXPECT_LE(calls, c.most) << c.most;
    EXPECT_TRUE(c.still(got)) << got;
    if (!c.smallest.empty()) {
      EXPECT_EQ(got, c.smallest) << calls << " calls";
    }
  }
}

namespace ti = judge::task_instances;

const std::string kA26(26, 'a');

// The four tasks and a program of each, which rejects what is not a well-formed instance.
const std::vector<std::pair<std::string, std::string>> kTasks = {{"subsequences", "distinct_totals"},
                                                                 {"binary", "window_chains"},
                                                                 {"maniac", "cycle_timed"},
                                                                 {"stair", "step_direct"}};

// Accepted: status 0, nothing on standard error, an answer.
void expect_accepted(const std::string& program, const std::string& task, const std::string& text) {
  runner::Outcome o = runner::run(runner::program(program), task, text);
  EXPECT_EQ(o.exit_code, 0) << program << " on\n" << text << o.err;
  EXPECT_EQ(o.err, "") << text;
  EXPECT_TRUE(o.out && !o.out->empty()) << text;
}

TEST(TaskInstances, GeneratedAndCutInstancesAreWellFormedSmallFirstAndOfEveryKind) {
  // Under emulation every run is slow: one instance in ten goes through the program there, all
  // through the parse.
  const std::size_t stride = runner::emulated() ? 10 : 1;
  for (const auto& [task, program] : kTasks) {
    std::map<std::string, int> kinds;
    std::size_t first = 0, last = 0, on_one_line = 0;
    for (std::uint64_t k = 0; k < 200; ++k) {
      std::string text = ti::generate(task, 4000 + k, k);
      ASSERT_TRUE(ti::parse(task, text)) << task << " seed " << 4000 + k << ":\n" << text;
      if (k % stride == 0) expect_accepted(program, task, text);
      if (k < 20) first += text.size();
      if (k >= 180) last += text.size();
      kinds["CR LF"] += text.find("\r\n") != std::string::npos;
      kinds["blanks"] += text.find("  ") != std::string::npos || text.find('\t') != std::string::npos;
      std::vector<std::string> t = tokens_of(text);
      kinds["range end"] +=
          task == "binary" || task == "maniac" ||
          std::count(t.begin(), t.end(), "-2147483648") + std::count(t.begin(), t.end(), "2147483647") > 0;
      kinds["n = 0 or 1"] += task == "stair" || (task == "maniac" ? t[1] : t[0]) == (task == "binary" ? "1" : "0");
      kinds["small values"] +=
          task != "subsequences" ||
          std::count_if(t.begin() + 1, t.end(), [](const std::string& v) { return v.size() == 1; }) > 3;
      // Both points on one vertical or level line: one instance in ten at least, far above the
      // chance of random coordinates.
      if (task == "stair") on_one_line += t[0] == t[2] || t[1] == t[3];
      // The cut: every candidate well-formed, some of them through the program.
      if (k % 10 == 0) {
        std::size_t calls = 0;
        ti::shrink(
            task, text,
            [&](const std::string& cut) {
              EXPECT_TRUE(ti::parse(task, cut)) << task << " cut of seed " << 4000 + k << ":\n" << cut;
              if (calls % (7 * stride) == 0) expect_accepted(program, task, cut);
              return ++calls % 3 == 0;
            },
            40);
        EXPECT_LE(calls, 40u);
      }
    }
    for (const char* kind : {"CR LF", "blanks", "range end", "n = 0 or 1", "small values"})
      EXPECT_GT(kinds[kind], 0) << task << ": no instance with " << kind;
    if (task == "stair") {
      EXPECT_GE(on_one_line, 20u) << "too few instances with both points on one line";
    }
    EXPECT_GT(2 * last, 3 * first) << task << ": the last instances are not larger";
  }
}

struct StructuredCut {
  std::string task, text;
  bool (*still)(const std::string& task, const std::string& text);
  std::string smallest;
};

TEST(TaskInstances, TheCutKeepsTheStructureDownToTheSmallestInstance) {
  auto items = [](const std::string& task, const std::string& text) { return *ti::parse(task, text); };
  const std::vector<StructuredCut> cases = {
      {"subsequences", "9  7  -4  7  2147483647  7  9  8  -2147483648  7\r\n",
       [](const std::string& task, const std::string& text) {
         std::vector<std::int64_t> v = ti::parse(task, text)->numbers;
         return std::any_of(v.begin(), v.end(), [&](std::int64_t x) { return std::count(v.begin(), v.end(), x) >= 3; });
       },
       "3\n0 0 0\n"},
      {"binary", "12\r\n0110111011101\r\n",
       [](const std::string& task, const std::string& text) { return ti::parse(task, text)->words[0].size() > 5; },
       "1\n000000\n"},
      {"maniac", "bcdefghijklmnopqrstuvwxyza\r\n4  abcz\r\ncdebd\r\n",
       [](const std::string& task, const std::string& text) { return ti::parse(task, text)->numbers[0] >= 2; },
       "aaaaaaaaaaaaaaaaaaaaaaaaaa\n2\naa\naa\n"},
      {"stair", "5 -7 37 3\n6 9\n",
       [](const std::string& task, const std::string& text) {
         std::vector<std::int64_t> v = ti::parse(task, text)->numbers;
         return v[0] - v[2] >= 10 || v[2] - v[0] >= 10;
       },
       "0 0 10 0\n1 0\n"},
      // A bound far below a value, found in a few calls for each digit, in the plainest writing.
      {"subsequences", "4\t2000000000\t-7\t5\t1500\r\n",
       [](const std::string& task, const std::string& text) {
         std::vector<std::int64_t> v = ti::parse(task, text)->numbers;
         return std::any_of(v.begin(), v.end(), [](std::int64_t x) { return x > 1000; });
       },
       "1\n1001\n"},
      // Two equal values kept equal while they shrink.
      {"stair", "7\t-3\t7\t9\r\n2\t1999999\r\n",
       [](const std::string& task, const std::string& text) {
         std::vector<std::int64_t> v = ti::parse(task, text)->numbers;
         return v[0] == v[2] && v[5] > 1000000;
       },
       "0 0 0 0\n1 1000001\n"},
      // Letters past n cut from one text alone, and a letter replaced in one text alone.
      {"maniac", "bcdefghijklmnopqrstuvwxyza\n2\nxqy\nqqqq\n",
       [](const std::string& task, const std::string& text) {
         return ti::parse(task, text)->words[1].find('q') != std::string::npos;
       },
       kA26 + "\n0\nq\n\n"},
      {"maniac", "bcdefghijklmnopqrstuvwxyza\n2\neex\neeyy\n",
       [](const std::string& task, const std::string& text) {
         ti::Instance in = *ti::parse(task, text);
         return in.numbers[0] >= 1 && in.words[1][0] == 'e';
       },
       kA26 + "\n1\ne\na\n"},
  };
  for (const StructuredCut& c : cases) {
    ASSERT_TRUE(ti::parse(c.task, c.text)) << c.text;
    std::size_t calls = 0;
    std::string got = ti::shrink(
        c.task, c.text,
        [&](const std::string& cut) {
          ++calls;
          return ti::parse(c.task, cut) && c.still(c.task, cut);
        },
        500);
    EXPECT_EQ(got, c.smallest) << c.task << " after " << calls << " calls";
    EXPECT_LE(calls, 500u);
    EXPECT_EQ(items(c.task, got).numbers.size(), items(c.task, c.smallest).numbers.size());
  }
}

// Random lines of numbers 0..99 from the seed; the reference sums them.
const char kGenerator[] =
    "#!/bin/sh\n"
    "awk -v seed=\"$1\" 'BEGIN { srand(seed); n = 1 + int(rand() * 8); for (l = 0; l < n; l++) {\n"
    "  m = 1 + int(rand() * 8); line = \"\"; for (k = 0; k < m; k++) line = line (k ? \" \" : \"\") int(rand() * 100)\n"
    "  print line } }'\n";
const char kReference[] = "#!/bin/sh\nawk '{ for (i = 1; i <= NF; i++) s += $i } END { print s + 0 }'\n";
// Wrong by one where some number is above 90.
const char kFaulty[] = "awk '{ for (i = 1; i <= NF; i++) { s += $i; if ($i > 90) bad = 1 } } END { print s + bad }'";

struct Tools {
  Folder folder;
  std::string generator = script("gen.sh", kGenerator), reference = script("ref.sh", kReference);
  std::string script(const std::string& name, const std::string& text) {
    std::string path = folder.path + "/" + name;
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
};

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Stress, AFaultySolutionIsFoundCutDownAndSavedAsATest) {
  Tools tools;
  Folder out;
  std::vector<std::string> args = {roomy(),
                                   "--stdio",
                                   "--stress=300",
                                   "--seed=1",
                                   "--generator=" + tools.generator,
                                   "--reference=" + tools.reference,
                                   out.path,
                                   "--",
                                   "sh",
                                   "-c",
                                   kFaulty};
  runner::Outcome o = judge_fixture::judge(args);
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  EXPECT_NE(o.console.find("stress 300 instances from seed 1, generator gen.sh, reference ref.sh"), std::string::npos)
      << o.console;
  std::vector<std::string> saved = files_in(out.path);
  ASSERT_EQ(saved.size(), 2u) << o.console;
  std::string name = saved[1].substr(0, saved[1].size() - 3);  // stress-S.in after stress-S.ans
  ASSERT_EQ(saved[0], name + ".ans");
  std::string seed = name.substr(7);
  std::string input = bytes_of(out.path + "/" + name + ".in");
  std::vector<std::string> tokens = tokens_of(input);
  // One short line: a number above 90 and at most a few bytes around it ("91\n" is the least).
  EXPECT_EQ(std::count(input.begin(), input.end(), '\n'), 1) << input;
  EXPECT_LE(input.size(), 6u) << input;
  ASSERT_EQ(tokens.size(), 1u) << input;
  EXPECT_GT(std::stoi(tokens[0]), 90) << input;
  EXPECT_EQ(bytes_of(out.path + "/" + name + ".ans"), tokens[0] + "\n");
  EXPECT_NE(row(o.console, name).find(" wrong answer "), std::string::npos) << o.console;
  EXPECT_NE(row(o.console, name)
                .find("seed " + seed + ": token 1 (line 1) is '" + std::to_string(std::stoi(tokens[0]) + 1) +
                      "', expected '" + tokens[0] + "'"),
            std::string::npos)
      << o.console;
  EXPECT_NE(o.console.find("total: disagreement at seed " + seed + " after " + seed +
                           (seed == "1" ? " instance" : " instances") + ", saved " + out.path + "/" + name + ".in (" +
                           std::to_string(input.size()) + " bytes, from "),
            std::string::npos)
      << o.console;
  // A plain run over the folder keeps it as a test.
  runner::Outcome faulty = judge_fixture::judge({roomy(), "--stdio", out.path, "--", "sh", "-c", kFaulty});
  EXPECT_EQ(faulty.exit_code, 1) << faulty.console;
  EXPECT_NE(row(faulty.console, name).find(" wrong answer "), std::string::npos) << faulty.console;
  runner::Outcome sure = judge_fixture::judge({roomy(), "--stdio", out.path, "--", tools.reference});
  EXPECT_EQ(sure.exit_code, 0) << sure.console;
  // The same run again saves beside it, never over it; as JSON, one record.
  runner::Outcome again = judge_fixture::judge(args);
  EXPECT_EQ(again.exit_code, 1) << again.console;
  EXPECT_EQ(files_in(out.path).size(), 4u);
  EXPECT_EQ(bytes_of(out.path + "/" + name + "-2.in"), input);
  EXPECT_EQ(bytes_of(out.path + "/" + name + ".in"), input);
  args.insert(args.begin(), "--format=json");
  runner::Outcome json = judge_fixture::judge(args);
  EXPECT_EQ(json.exit_code, 1) << json.console;
  EXPECT_NE(json.console.find("{\"name\": \"" + name + "-3\", \"verdict\": \"wrong answer\", \"code\": \"WA\""),
            std::string::npos)
      << json.console;
  EXPECT_NE(json.console.find("\"totals\": {\"tests\": " + seed +
                              ", \"verdicts\": {\"AC\": " + std::to_string(std::stoi(seed) - 1) + ", \"WA\": 1,"),
            std::string::npos)
      << json.console;
}

TEST(Stress, ARightSolutionAgreesOnEveryInstanceAndNothingIsSaved) {
  Tools tools;
  // Both on the task's files: the reference as before, the solution summing a token a line.
  std::string reference = tools.script("ref_files.sh",
                                       "#!/bin/sh\nexec awk '{ for (i = 1; i <= NF; i++) s += $i } "
                                       "END { print s + 0 }' sum.in > sum.out\n");
  std::string right = tools.script(
      "right.sh", "#!/bin/sh\ntr -s ' ' '\\n' < sum.in | awk '{ s += $1 } END { print s + 0 }' > sum.out\n");
  Folder out;
  runner::Outcome o =
      judge_fixture::judge({roomy(), "--task=sum", "--stress=200", "--seed=5", "--generator=sh " + tools.generator,
                            "--reference=" + reference, right, out.path});
  EXPECT_EQ(o.exit_code, 0) << o.console << o.err;
  EXPECT_NE(o.console.find("task sum, stress 200 instances from seed 5"), std::string::npos) << o.console;
  EXPECT_NE(o.console.find("total: 200 instances, all agree;"), std::string::npos) << o.console;
  EXPECT_TRUE(files_in(out.path).empty());
}

// The project's `program` of `task`, its answer's first number changed by one where the awk
// function body `bad` holds for t[1] ... t[k], the instance's tokens.
std::string faulty(Tools& tools, const Folder& scripts, const std::string& task, const std::string& program,
                   const std::string& bad) {
  return tools.script("faulty.sh", "#!/bin/sh\n'" + judge_fixture::startable(program, scripts) +
                                       "' || exit $?\n"
                                       "awk 'function bad(i, seen) { " +
                                       bad +
                                       " }\n"
                                       "NR == FNR { sub(/\\r$/, \"\"); for (i = 1; i <= NF; i++) t[++k] = $i; next }\n"
                                       "FNR == 1 && bad() { $1 += 1 } { print }' " +
                                       task + ".in " + task + ".out > fixed && mv fixed " + task + ".out\n");
}

struct Fault {
  std::string name, task, program;
  std::string reference;   // empty: the task's own, by default
  std::string bad, least;  // the fault's condition, and the least instance that shows it
};

const std::vector<Fault> kFaults = {
    {"binary_long_word", "binary", "window_chains", "", "return length(t[2]) > 20",
     "1\n" + std::string(21, '0') + "\n"},
    {"binary_three_ones", "binary", "window_chains", "", "return t[2] ~ /111/", "1\n111\n"},
    {"subsequences_above_1000", "subsequences", "distinct_totals", "",
     "for (i = 2; i <= k; i++) if (t[i] + 0 > 1000) return 1", "1\n1001\n"},
    {"subsequences_thrice", "subsequences", "distinct_totals", "",
     "for (i = 2; i <= k; i++) if (++seen[t[i]] == 3) return 1", "3\n0 0 0\n"},
    {"subsequences_below_minus_5", "subsequences", "distinct_totals", "",
     "for (i = 2; i <= k; i++) if (t[i] + 0 < -5) return 1", "1\n-6\n"},
    // cycle_timed and cycle_bounded agree wherever the first answers within its clock budget,
    // far beyond these instances.
    {"maniac_q_counted", "maniac", "cycle_bounded", "cycle_bounded", "return t[2] > 0 && substr(t[3], 1, t[2]) ~ /q/",
     kA26 + "\n1\nq\na\n"},
    {"maniac_n_above_5", "maniac", "cycle_bounded", "cycle_bounded", "return t[2] + 0 > 5",
     kA26 + "\n6\naaaaaa\naaaaaa\n"},
    {"maniac_b_to_c", "maniac", "cycle_timed", "cycle_bounded", "return substr(t[1], 2, 1) == \"c\"",
     "ac" + std::string(24, 'a') + "\n0\n\n\n"},
    // step_direct and step_search answer differently on most instances: each is its own reference.
    {"stair_vertical", "stair", "step_direct", "step_direct", "return t[1] + 0 == t[3] + 0", "0 0 0 0\n1 0\n"},
    {"stair_negative_a", "stair", "step_direct", "step_direct", "return t[5] + 0 < 0", "0 0 0 0\n-1 0\n"},
    {"stair_rise_above_1000000", "stair", "step_search", "step_search", "return t[6] + 0 > 1000000",
     "0 0 0 0\n1 1000001\n"},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class TaskFault : public ::testing::TestWithParam<Fault> {};

// Found among the task's own instances, cut to the same items as the least instance that shows
// the fault and a few bytes more at most, and saved as a test that the faulty program fails and
// the program passes.
TEST_P(TaskFault, IsFoundAndCutToTheLeastInstanceThatShowsIt) {
  const Fault& c = GetParam();
  Tools tools;
  Folder scripts, out;
  std::string faulty_program = faulty(tools, scripts, c.task, c.program, c.bad);
  std::string reference = c.reference.empty() ? c.program : c.reference;
  std::vector<std::string> args = {roomy(), "--task=" + c.task, "--stress=2000", "--seed=11"};
  // Under emulation the judge cannot start the task's own program beside it itself, only its
  // script.
  if (!c.reference.empty() || runner::emulated()) args.push_back("--reference=" + startable(reference, scripts));
  for (const std::string& a : {faulty_program, out.path}) args.push_back(a);
  runner::Outcome o = judge_fixture::judge(args);
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  EXPECT_NE(o.console.find("generator built-in " + c.task + ", reference " + reference), std::string::npos)
      << o.console;
  std::vector<std::string> saved = files_in(out.path);
  ASSERT_EQ(saved.size(), 2u) << o.console;
  std::string name = saved[1].substr(0, saved[1].size() - 3), input = bytes_of(out.path + "/" + saved[1]);
  // The same items as the least, a few bytes more at most (a line end of two, say).
  EXPECT_TRUE(ti::parse(c.task, input)) << input;
  EXPECT_EQ(tokens_of(input), tokens_of(c.least)) << input;
  EXPECT_LE(input.size(), c.least.size() + 3) << input;
  EXPECT_NE(o.console.find(std::to_string(input.size()) + " bytes, from "), std::string::npos) << o.console;
  runner::Outcome again = judge_fixture::judge({roomy(), "--task=" + c.task, faulty_program, out.path});
  EXPECT_EQ(again.exit_code, 1) << again.console;
  EXPECT_NE(row(again.console, name).find(" wrong answer "), std::string::npos) << again.console;
  runner::Outcome sure = judge_fixture::judge({roomy(), "--task=" + c.task, startable(c.program, scripts), out.path});
  EXPECT_EQ(sure.exit_code, 0) << sure.console;
}

INSTANTIATE_TEST_SUITE_P(Stress, TaskFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& param) { return param.param.name; });

// Right solutions of each task beside its reference: slow ones of awk's own, counting from the
// definitions, and cycle_timed beside cycle_bounded.
struct Right {
  std::string task, solution;  // a script's text, or one of the programs
  std::string reference;       // empty: the task's own
};

const std::vector<Right> kRight = {
    // Every segment from each start: a distinct subsequence count doubles with each element, less
    // the count before that value's last place.
    {"subsequences",
     "#!/bin/sh\nexec awk '{ sub(/\\r$/, \"\"); for (i = 1; i <= NF; i++) t[++k] = $i }\n"
     "END { m = 1000000007; for (l = 2; l <= k; l++) { split(\"\", last); d = 1\n"
     "  for (r = l; r <= k; r++) { before[r] = d; d = (2 * d - (t[r] in last ? before[last[t[r]]] : 0) + m) % m\n"
     "    last[t[r]] = r; s = (s + d) % m } }\n"
     "  printf \"%d\\n\", s }' subsequences.in > subsequences.out\n",
     ""},
    // The chains from a window at i: itself alone, or itself and a chain from any later window
    // whose first digit differs.
    {"binary",
     "#!/bin/sh\nexec awk '{ sub(/\\r$/, \"\"); for (i = 1; i <= NF; i++) t[++k] = $i }\n"
     "END { m = 1000000007; n = t[1]; w = t[2]\n"
     "  for (i = n - 2; i >= 0; i--) { c[i] = 0; if (substr(w, i + 2, 1) != \"1\") continue; c[i] = 1\n"
     "    for (j = i + 2; j <= n - 2; j++) if (substr(w, j + 1, 1) != substr(w, i + 1, 1)) c[i] = (c[i] + c[j]) % m }\n"
     "  printf \"%d\\n\", (n >= 2 ? c[0] : 0) }' binary.in > binary.out\n",
     ""},
    {"maniac", "cycle_timed", "cycle_bounded"},
    // The largest count of steps at least a wide, and its rise against b; products of 32-bit
    // values past 2^53 are far from any distance, so awk's doubles compare them rightly.
    {"stair",
     "#!/bin/sh\nexec awk '{ for (i = 1; i <= NF; i++) t[++k] = $i + 0 }\n"
     "END { dx = t[1] - t[3]; if (dx < 0) dx = -dx; q = int(dx / t[5]); dy = t[2] - t[4]; if (dy < 0) dy = -dy\n"
     "  if (q == 0 || dy > q * t[6]) print \"-1\"; else printf \"%.0f %.0f\\n%.0f %.0f\\n\", dx, q, dy, q }' "
     "stair.in > stair.out\n",
     "step_direct"},
};

void PrintTo(const Right& r, std::ostream* os) { *os << r.task; }

class RightSolution : public ::testing::TestWithParam<Right> {};

TEST_P(RightSolution, AgreesWithTheReferenceOnHundredsOfTheTasksInstancesAndNothingIsSaved) {
  const Right& c = GetParam();
  // Under emulation each instance costs the emulated judge and reference many times more.
  const std::string count = runner::emulated() ? "30" : "200";
  Tools tools;
  Folder scripts, out;
  bool script = c.solution.rfind("#!", 0) == 0;
  std::string solution = script ? tools.script(c.task + ".sh", c.solution) : startable(c.solution, scripts);
  std::string reference =
      c.reference.empty() ? (c.task == "binary" ? "window_chains" : "distinct_totals") : c.reference;
  std::vector<std::string> args = {roomy(), "--task=" + c.task, "--stress=" + count, "--seed=3"};
  if (!c.reference.empty() || runner::emulated()) args.push_back("--reference=" + startable(reference, scripts));
  for (const std::string& a : {solution, out.path}) args.push_back(a);
  runner::Outcome o = judge_fixture::judge(args);
  EXPECT_EQ(o.exit_code, 0) << o.console << o.err;
  EXPECT_NE(o.console.find("stress " + count + " instances from seed 3, generator built-in " + c.task + ", reference " +
                           reference),
            std::string::npos)
      << o.console;
  EXPECT_NE(o.console.find("total: " + count + " instances, all agree;"), std::string::npos) << o.console;
  EXPECT_TRUE(files_in(out.path).empty());
}

INSTANTIATE_TEST_SUITE_P(Stress, RightSolution, ::testing::ValuesIn(kRight),
                         [](const ::testing::TestParamInfo<Right>& param) { return param.param.task; });

const char kJsonPlan[] =
    "import json, sys\n"
    "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "s = d['stress']\n"
    "print(s and [s['instances'], s['seed'], s['generator'], s['generator_command'], s['reference'],\n"
    "             s['reference_command']])\n"
    "for f in d['folders']:\n"
    "    for t in f['tests']:\n"
    "        print(t['name'], t['code'], t['note'])\n"
    "    print(f['totals']['tests'], f['totals']['verdicts']['WA'])\n";

const char kJunitPlan[] =
    "import sys, xml.etree.ElementTree as E\n"
    "for s in E.parse(sys.argv[1]).getroot().iter('testsuite'):\n"
    "    print(s.get('tests'), s.get('failures'), [(p.get('name'), p.get('value')) for p in s.iter('property')])\n"
    "    print([(c.get('name'), [e.tag + ' ' + e.get('type') for e in c]) for c in s.iter('testcase')])\n";

// Python's repr of a string list, for paths of no quote or backslash.
std::string listed(const std::vector<std::string>& words) {
  std::string out = "[";
  for (const std::string& w : words) out += (out.size() > 1 ? ", '" : "'") + w + "'";
  return out + "]";
}

// The JSON and JUnit reports of a stress run name the seed, the instances, the generator and the
// reference, a user's and the task's own, read back by python3's parsers; a plain run's has no
// plan.
TEST(Stress, TheReportsForMachinesCarryTheSeedTheGeneratorAndTheReference) {
  Tools tools;
  Folder scripts, faulty_out, right_out;
  std::string chains = startable("window_chains", scripts);
  std::vector<std::string> faulty = {"--stdio",
                                     "--stress=300",
                                     "--seed=1",
                                     "--generator=sh " + tools.generator,
                                     "--reference=" + tools.reference,
                                     faulty_out.path,
                                     "--",
                                     "sh",
                                     "-c",
                                     kFaulty};
  std::vector<std::string> right = {"--stress=40", "--seed=5", "--task=binary", chains, right_out.path};
  // Under emulation the judge cannot start window_chains beside it itself, only its script.
  if (runner::emulated()) right.insert(right.begin(), "--reference=" + chains);
  std::string reference = runner::emulated() ? chains : runner::program("window_chains");
  std::map<std::string, std::string> documents;
  for (const char* form : {"json", "junit"})
    for (const auto* args : {&faulty, &right}) {
      std::vector<std::string> words = {roomy(), std::string("--format=") + form};
      words.insert(words.end(), args->begin(), args->end());
      runner::Outcome o = judge_fixture::judge(words);
      EXPECT_EQ(o.exit_code, args == &faulty ? 1 : 0) << form << "\n" << o.console << o.err;
      documents[form + std::string(args == &faulty ? " faulty" : " right")] = o.console;
    }
  // The faulty run saved a test for each form, stress-SEED then stress-SEED-2.
  std::vector<std::string> saved = files_in(faulty_out.path);
  ASSERT_EQ(saved.size(), 4u);
  std::string name = saved[1].size() < saved[3].size() ? saved[1] : saved[3];
  name = name.substr(0, name.size() - 3);
  std::string seed = name.substr(7);
  runner::Outcome plain =
      judge_fixture::judge({roomy(), "--format=json", "--stdio", faulty_out.path, "--", tools.reference});
  EXPECT_EQ(plain.exit_code, 0) << plain.console;
  EXPECT_NE(plain.console.find("\"stress\": null,"), std::string::npos) << plain.console;
  EXPECT_NE(documents["json faulty"].find("\"stress\": {\"instances\": 300, \"seed\": 1, \"generator\": \"sh\","),
            std::string::npos)
      << documents["json faulty"];
  if (!have_python()) GTEST_SKIP() << "python3 is not there to parse the documents";
  std::string found = python(kJsonPlan, documents["json faulty"]);
  std::string plan = "[300, 1, 'sh', " + listed({"sh", tools.generator}) + ", 'ref.sh', " + listed({tools.reference}) +
                     "]\n" + name + " WA seed " + seed + ": token 1 (line 1) is '";
  EXPECT_EQ(found.substr(0, plan.size()), plan) << found;
  EXPECT_NE(found.find("'\n" + seed + " 1\nstatus 0\n"), std::string::npos) << found;
  EXPECT_EQ(python(kJsonPlan, documents["json right"]),
            "[40, 5, 'built-in binary', None, 'window_chains', " + listed({reference}) + "]\n40 0\nstatus 0\n");
  EXPECT_EQ(python(kJsonPlan, plain.console), "None\n" + name + " AC \n" + name + "-2 AC \n2 0\nstatus 0\n");
  EXPECT_EQ(python(kJunitPlan, documents["junit faulty"]),
            "1 1 [('seed', '1'), ('instances', '300'), ('judged', '" + seed + "'), ('generator', 'sh " + tools.generator +
                "'), ('reference', '" + tools.reference + "')]\n[('" + name + "-2', ['failure WA'])]\nstatus 0\n");
  EXPECT_EQ(python(kJunitPlan, documents["junit right"]),
            "0 0 [('seed', '5'), ('instances', '40'), ('judged', '40'), ('generator', 'built-in binary'), ('reference', '" +
                reference +
                "')]\n[]\nstatus 0\n");
}

TEST(Stress, WithoutAGeneratorOrAReferenceOnlyWhereTheTaskHasItsOwn) {
  Folder scripts, out;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{startable("cycle_timed", scripts)},
       "--stress needs --reference for task maniac: its two programs answer differently"},
      {{startable("cycle_bounded", scripts)}, "--stress needs --reference for task maniac"},
      {{startable("step_direct", scripts)},
       "--stress needs --reference for task stair: its two programs answer differently"},
      {{"--task=stair", startable("step_search", scripts)}, "--stress needs --reference for task stair"},
      {{"--task=sum", startable("step_search", scripts)}, "--stress needs --generator and --reference"},
  };
  for (const auto& [words, message] : cases) {
    std::vector<std::string> args = {"--stress=5"};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back(out.path);
    runner::Outcome o = judge_fixture::judge(args);
    EXPECT_EQ(o.exit_code, 2) << message << "\n" << o.console << o.err;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_TRUE(files_in(out.path).empty()) << message;
  }
}

struct Refusal {
  std::vector<std::string> args;  // before DIR -- COMMAND; "@" is the generator, "#" the reference
  int status;
  std::string message;
};

TEST(Stress, RefusedCommandLinesAndFailingSidesAreOneLine) {
  Tools tools;
  std::string broken = tools.script("broken.sh", "#!/bin/sh\necho 'cannot make it' >&2\nexit 4\n");
  Folder out;
  const std::vector<Refusal> cases = {
      {{"--stress=5"}, 2, "--stress needs --generator and --reference"},
      {{"--stress=5", "--generator=@"}, 2, "--stress needs --generator and --reference"},
      {{"--stress=5", "--reference=#"}, 2, "--stress needs --generator and --reference"},
      {{"--generator=@", "--reference=#"}, 2, "--generator needs --stress"},
      {{"--stress=0", "--generator=@", "--reference=#"}, 2, "--stress takes a whole number from 1"},
      {{"--stress=5", "--generator=@", "--reference=#", "--seed=-1"}, 2, "--seed takes a whole number"},
      {{"--stress=5", "--generator=@", "--reference=#", "missing"}, 3, "/missing: no such folder"},
      {{"--stress=5", "--generator=@", "--reference=#", "second"}, 2, "--stress takes one DIR"},
      {{"--stress=5", "--generator=" + broken, "--reference=#"},
       3,
       "the generator failed on seed 7: runtime error: exit status 4: cannot make it"},
      {{"--stress=5", "--generator=@", "--reference=" + broken},
       3,
       "the reference failed on seed 7: runtime error: exit status 4: cannot make it"},
  };
  for (const Refusal& c : cases) {
    std::vector<std::string> args = {roomy(), "--stdio", "--seed=7"};
    for (std::string a : c.args) {
      if (a.back() == '@') a.replace(a.size() - 1, 1, tools.generator);
      if (a.back() == '#') a.replace(a.size() - 1, 1, tools.reference);
      if (a == "missing") a = out.path + "/missing";
      if (a == "second") a = out.path;
      args.push_back(a);
    }
    for (const char* rest : {"--", "cat"}) args.push_back(rest);
    if (c.args.back() != "missing") args.insert(args.end() - 2, out.path);
    runner::Outcome o = judge_fixture::judge(args);
    EXPECT_EQ(o.exit_code, c.status) << c.message << "\n" << o.console << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_TRUE(files_in(out.path).empty()) << c.message;
  }
}

// One instance whose smallest disagreement is the line "99" (the faulty solution adds one).
const char kFixed[] = "#!/bin/sh\nprintf '5 99 3\\n1 2\\n'\n";

struct Saved {
  std::string what;
  Files stale;      // in DIR before the run, left as they are
  std::string sub;  // DIR below the folder, made for the run; empty: the folder itself
};

// Whatever DIR already holds and whatever its name, the test saved is one the plain run over
// DIR judges as the stress run did: the faulty solution fails it, the reference passes it.
TEST(Stress, TheSavedTestIsOneThePlainRunJudgesSo) {
  const std::vector<Saved> cases = {
      {"a stale rejection of the seed's name", {{"stress-1.rejected", ""}}, ""},
      {"a stale answer for the program of the seed's name", {{"stress-1.fast.sh.ans", "100\n"}}, ""},
      {"a name with a line end and an escape", {}, "a\nb\x1b[7m"},
  };
  for (const Saved& c : cases) {
    Tools tools;
    std::string generator = tools.script("fixed.sh", kFixed),
                faulty = tools.script("fast.sh", std::string("#!/bin/sh\n") + kFaulty + "\n");
    Folder out(c.stale);
    std::string dir = out.path + (c.sub.empty() ? "" : "/" + c.sub);
    fs::create_directories(dir);
    runner::Outcome o = judge_fixture::judge({roomy(), "--stdio", "--stress=3", "--seed=1", "--generator=" + generator,
                                              "--reference=" + tools.reference, dir, "--", faulty});
    EXPECT_EQ(o.exit_code, 1) << c.what << "\n" << o.console << o.err;
    // Four lines of the table, none with a byte that is not printable.
    EXPECT_EQ(std::count(o.console.begin(), o.console.end(), '\n'), 4) << c.what << "\n" << o.console;
    EXPECT_TRUE(
        std::all_of(o.console.begin(), o.console.end(), [](char b) { return b == '\n' || (b >= ' ' && b < 127); }))
        << c.what << "\n"
        << o.console;
    for (const auto& [name, bytes] : c.stale) EXPECT_EQ(bytes_of(out.path + "/" + name), bytes) << c.what;
    runner::Outcome fails = judge_fixture::judge({roomy(), "--stdio", dir, "--", faulty});
    EXPECT_EQ(fails.exit_code, 1) << c.what << "\n" << fails.console << fails.err;
    runner::Outcome passes = judge_fixture::judge({roomy(), "--stdio", dir, "--", tools.reference});
    EXPECT_EQ(passes.exit_code, 0) << c.what << "\n" << passes.console << passes.err;
  }
}

// A problem package's plain run reads data/ alone: a disagreement saved beside it would be no
// test of it, so the run is refused before any instance.
TEST(Stress, APackageIsRefusedAsTheFolderToSaveIn) {
  Tools tools;
  Folder out;
  fs::create_directories(out.path + "/data/secret");
  std::ofstream(out.path + "/data/secret/1.in") << "1\n";
  std::ofstream(out.path + "/data/secret/1.ans") << "1\n";
  std::string generator = tools.script("fixed.sh", kFixed);
  runner::Outcome o = judge_fixture::judge({roomy(), "--stdio", "--stress=3", "--seed=1", "--generator=" + generator,
                                            "--reference=" + tools.reference, out.path, "--", "sh", "-c", kFaulty});
  EXPECT_EQ(o.exit_code, 3) << o.console << o.err;
  EXPECT_NE(o.err.find(out.path + ": a problem package"), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_EQ(files_in(out.path), std::vector<std::string>{"data"});
}

// An interrupt while the reference answers the smallest cut once more, for the answer to save,
// ends the judge by that signal: no failure of the reference, nothing saved, no scratch left.
TEST(Stress, AnInterruptDuringTheLastReferenceRunEndsTheJudgeBySignal) {
  Tools tools;
  Folder out, tmp;
  std::string generator = tools.script("fixed.sh", kFixed);
  // On the line "99" the second time (the cut kept, then the answer to save), it waits.
  std::string mark = tools.folder.path + "/mark", waiting = tools.folder.path + "/waiting";
  std::string reference = tools.script(
      "slow.sh",
      "#!/bin/sh\nin=$(cat)\nif [ \"$in\" = 99 ]; then\n  if [ -e " + mark + " ]; then touch " + waiting +
          "; sleep 60; fi\n  touch " + mark +
          "\nfi\nprintf '%s\\n' \"$in\" | awk '{ for (i = 1; i <= NF; i++) s += $i } END { print s + 0 }'\n");
  pid_t pid = start_judge({"--time-limit=60000", "--stdio", "--stress=3", "--seed=1", "--generator=" + generator,
                           "--reference=" + reference, out.path, "--", "sh", "-c", kFaulty},
                          "", tmp.path, true);
  for (int waited = 0; !fs::exists(waiting) && waited < 1200; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(waiting)) << "the reference never ran a second time on the smallest";
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(files_in(out.path).empty());
  EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch directory was left";
}

}  // namespace
