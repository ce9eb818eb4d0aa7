// judge --stress: the shrinker in process against a predicate and its bound of calls; the
// tasks' own instances and structured cut in process (each accepted by the task's program);
// then black-box, a user's generator and summing reference against a faulty solution (found, cut
// down to one short line, saved as a test the folder mode then judges) and a right one (all
// agree, nothing saved), the built-in generator against a faulty wrapper of window_chains, the
// command lines and sides that are refused, a saved test that the plain run judges so whatever
// DIR holds or is named, and an interrupt during the last run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../judge/stress.h"
#include "../judge/task_instances.h"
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
    std::size_t first = 0, last = 0;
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

// window_chains, wrong by one where awk's `condition` holds for the word.
std::string faulty_chains(Tools& tools, const Folder& scripts, const std::string& name, const std::string& condition) {
  return tools.script(name, "#!/bin/sh\n'" + judge_fixture::startable("window_chains", scripts) +
                                "' || exit $?\n"
                                "awk 'NR == FNR { sub(/\\r$/, \"\"); for (i = 1; i <= NF; i++) if (++k == 2 && " +
                                condition +
                                ") big = 1; next } { print $1 + big }' binary.in binary.out > fixed && mv fixed "
                                "binary.out\n");
}

struct Fault {
  std::string condition, least;  // the least instance that shows it
};

TEST(Stress, TheTasksOwnInstancesFindAFaultAndCutItToTheFewDigitsThatShowIt) {
  const std::vector<Fault> cases = {
      {"length($i) > 20", "1\n" + std::string(21, '0') + "\n"},
      {"$i ~ /111/", "1\n111\n"},
  };
  for (const Fault& c : cases) {
    Tools tools;
    Folder scripts, out;
    std::string faulty = faulty_chains(tools, scripts, "faulty.sh", c.condition);
    std::vector<std::string> args = {roomy(), "--task=binary", "--stress=2000", "--seed=11"};
    // Under emulation the judge cannot start window_chains beside it itself, only its script.
    if (runner::emulated()) args.push_back("--reference=" + startable("window_chains", scripts));
    for (const std::string& a : {faulty, out.path}) args.push_back(a);
    runner::Outcome o = judge_fixture::judge(args);
    EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
    EXPECT_NE(o.console.find("generator built-in binary, reference window_chains"), std::string::npos) << o.console;
    std::vector<std::string> saved = files_in(out.path);
    ASSERT_EQ(saved.size(), 2u) << o.console;
    std::string name = saved[1].substr(0, saved[1].size() - 3), input = bytes_of(out.path + "/" + saved[1]);
    // The same items as the least, a few bytes more at most (a line end of two, say).
    EXPECT_TRUE(ti::parse("binary", input)) << input;
    EXPECT_EQ(tokens_of(input), tokens_of(c.least)) << input;
    EXPECT_LE(input.size(), c.least.size() + 3) << input;
    EXPECT_NE(o.console.find(std::to_string(input.size()) + " bytes, from "), std::string::npos) << o.console;
    runner::Outcome again = judge_fixture::judge({roomy(), "--task=binary", faulty, out.path});
    EXPECT_EQ(again.exit_code, 1) << again.console;
    EXPECT_NE(row(again.console, name).find(" wrong answer "), std::string::npos) << again.console;
    runner::Outcome sure = judge_fixture::judge({roomy(), startable("window_chains", scripts), out.path});
    EXPECT_EQ(sure.exit_code, 0) << sure.console;
  }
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
