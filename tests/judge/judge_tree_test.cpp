// judge, black-box, on programs that start other processes: a child's CPU and memory count, a
// thread's after the main one has ended, whatever is left behind or escapes into a session of its
// own ends with its test (or with the judge, stopped), and the CPU and wall-clock limits hold to
// the watch's last interval. One row is one test of the purpose-built subject, judged alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "judge_fixture.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

using namespace judge_fixture;

// The processes working in `dir`, as /proc shows them: the subject's left-behind ones go there.
std::vector<pid_t> working_in(const std::string& dir) {
  std::vector<pid_t> found;
  std::error_code ec;
  fs::path place = fs::canonical(dir, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::error_code gone;
    if (fs::read_symlink(entry.path() / "cwd", gone) == place && !gone) found.push_back(std::stoi(name));
  }
  return found;
}

// Whether nothing works in `dir` any more, waiting a little for the kernel to finish a kill: no
// process is seen there, and its `beat` file, which a chain of short-lived processes (too quick
// to be seen) grows, does not grow. What is left is then ended, so that a failed row leaves
// nothing to the rows after it.
bool none_left(const std::string& dir) {
  auto still = [&] {
    std::size_t beats = runner::read_file(dir + "/beat").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !working_in(dir).empty() || runner::read_file(dir + "/beat").size() != beats;
  };
  for (int waited = 0; still() && waited < 40; ++waited) {
  }
  bool none = !still();
  for (int round = 0; !working_in(dir).empty() && round < 400; ++round) {
    for (pid_t pid : working_in(dir)) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return none;
}

int lines_of(const std::string& path) {
  std::istringstream text(runner::read_file(path));
  int lines = 0;
  for (std::string line; std::getline(text, line);) ++lines;
  return lines;
}

// The CPU column of a row that shows `verdict`; -1 without one.
double cpu_column(const std::string& line, const std::string& verdict) {
  std::size_t at = line.find("  " + verdict + " ");
  double cpu = -1;
  if (at != std::string::npos) std::istringstream(line.substr(at + 2 + 21)) >> cpu;
  return cpu;
}

const char kTimed[] = "a limit of 300 ms is within the emulator's own start-up and translation";
const char kOrphans[] = "qemu-user refuses PR_SET_CHILD_SUBREAPER: an orphan goes to init, out of the judge's sight";

struct Tree {
  std::string name;
  std::string input;  // probe.in, "DIR" standing for the folder where processes left behind work
  std::vector<std::string> options;
  std::string verdict, note, hidden;  // what the row says and what it must not
  double cpu_min, cpu_max;            // the CPU column's range, the first bound included
  int left;                           // processes left behind, each to be ended with the test
  const char* native_only;            // why the row cannot run under emulation, if so
};

void PrintTo(const Tree& t, std::ostream* os) { *os << t.name; }

std::vector<Tree> trees() {
  const double any = 1e9;
  const std::string roomy_limit = roomy();
  return {
      // The parent waits: its child's CPU is the program's and stops it at the limit.
      {"ChildBurningCpu",
       "spin_child\n",
       {"--time-limit=300"},
       "time limit exceeded",
       "",
       "wall clock",
       300,
       600,
       0,
       kTimed},
      // Spinning on, the three are ended as the program ends, and their CPU is its.
      {"ChildrenLeftSpinning", "spin_children\nDIR\n", {"--time-limit=2000"}, "accepted", "", "", 450, 2000, 3, kTimed},
      {"SetsidGrandchild", "setsid_grandchild\nDIR\n", {roomy_limit}, "accepted", "", "", 0, any, 1, kOrphans},
      {"BackgroundChild", "background\nDIR\n", {roomy_limit}, "accepted", "", "", 0, any, 1, nullptr},
      // Each process of the chain forks the next in a new session and ends: the kill races it.
      {"ChainOfSessions", "chain\nDIR\n", {roomy_limit}, "accepted", "", "", 0, any, 1, kOrphans},
      {"ChildEatingMemory",
       "eat_child\n",
       {roomy_limit, "--memory-limit=96"},
       "memory limit exceeded",
       "",
       "",
       0,
       any,
       0,
       nullptr},
      // The main thread has ended (pthread_exit) and shows no memory; the other eats.
      {"ThreadEatingAfterMainEnded",
       "eat_thread\n",
       {roomy_limit, "--memory-limit=96"},
       "memory limit exceeded",
       "",
       "",
       0,
       any,
       0,
       nullptr},
      // 60 MiB and a child of the same address space are 60 MiB, not 120.
      {"ChildSharingTheAddressSpace",
       "share 60\n1\n",
       {roomy_limit, "--memory-limit=96"},
       "accepted",
       "",
       "",
       0,
       any,
       0,
       "qemu-user runs a child of the same address space as a copy"},
      // The wall clock gets three times the CPU limit.
      {"WaitsWithinTheWallClock", "wait 450\n1\n", {"--time-limit=300"}, "accepted", "", "", 0, any, 0, kTimed},
      {"WaitsPastTheWallClock",
       "wait 1200\n1\n",
       {"--time-limit=300"},
       "time limit exceeded",
       "wall clock",
       "",
       0,
       any,
       0,
       kTimed},
      // Past the limit by 2 ms of its own clock, then at once an answer and the end: within the
      // watch's last interval, seen only by the kernel's final count.
      {"CpuPassedInTheLastInterval",
       "burn 302\n1\n",
       {"--time-limit=300"},
       "time limit exceeded",
       "",
       "wall clock",
       300,
       600,
       0,
       kTimed},
      // Children the kernel reaps unseen (SIGCHLD ignored) leave no count behind: their CPU
      // is the watch's, 800 ms against 300.
      {"UnwaitedChildrenBurningCpu",
       "unwaited\n1\n",
       {"--time-limit=300"},
       "time limit exceeded",
       "",
       "wall clock",
       300,
       900,
       0,
       kTimed},
      // 60 MiB that a parent and its two children share after the fork are 60 MiB, not 180. A
      // look that spans a fork may see a share from before it beside one from after (at most
      // 60 + 30 + 20), and each of the three has pages of its own (a sanitizer's are 10 MiB
      // and more): the limit stands above that, below the 180 and more of counting each
      // process's shared pages whole.
      {"ChildrenSharingTheirParentsPages",
       "fork_shared 60\n1\n",
       {roomy_limit, "--memory-limit=160"},
       "accepted",
       "",
       "",
       0,
       any,
       0,
       "each process under qemu-user holds the emulator's own memory too"},
      // Stopped for the judge as its tracer, the program never ends: the wall clock stops it.
      {"StoppedForItsTracer",
       "traced_stop\n1\n",
       {"--time-limit=300"},
       "time limit exceeded",
       "wall clock",
       "",
       0,
       any,
       0,
       "qemu-user does not let a program be traced"},
  };
}

class JudgeTree : public ::testing::TestWithParam<Tree> {};

TEST_P(JudgeTree, HoldsTheWholeTree) {
  const Tree& t = GetParam();
  if (runner::emulated() && t.native_only) GTEST_SKIP() << t.native_only;
  Folder scripts, work;
  std::string input = t.input;
  if (input.find("DIR") != std::string::npos) input.replace(input.find("DIR"), 3, work.path);
  Folder tests({{"t.in", input}, {"t.ans", input.substr(input.find('\n') + 1)}});
  std::vector<std::string> args = t.options;
  for (const std::string& a : {std::string("--task=probe"), startable("judge_subject", scripts), tests.path})
    args.push_back(a);
  runner::Outcome o = judge(args);
  std::string line = row(o.console, "t"), what = line + "\n" + o.console + o.err;
  EXPECT_EQ(o.exit_code, t.verdict == "accepted" ? 0 : 1) << what;
  EXPECT_NE(line.find("  " + t.verdict + " "), std::string::npos) << what;
  EXPECT_NE(line.find(t.note), std::string::npos) << what;
  if (!t.hidden.empty()) {
    EXPECT_EQ(line.find(t.hidden), std::string::npos) << what;
  }
  double cpu = cpu_column(line, t.verdict);
  EXPECT_GE(cpu, t.cpu_min) << what;
  EXPECT_LT(cpu, t.cpu_max) << what;
  EXPECT_EQ(lines_of(work.path + "/pids"), t.left) << "processes started and left behind";
  EXPECT_TRUE(none_left(work.path)) << "a process outlived its test";
}

INSTANTIATE_TEST_SUITE_P(Rows, JudgeTree, ::testing::ValuesIn(trees()),
                         [](const ::testing::TestParamInfo<Tree>& param) { return param.param.name; });

// A judge told to stop while the program waits ends the whole tree, a daemon in a session of its
// own too, before the signal ends it.
TEST(JudgeTreeStopped, EndsADaemonWithTheJudge) {
  if (runner::emulated()) GTEST_SKIP() << kOrphans;
  for (int sig : {SIGTERM, SIGINT}) {
    Folder scripts, work;
    Folder tests({{"t.in", "setsid_grandchild 600000\n" + work.path + "\n"}, {"t.ans", "1\n"}});
    pid_t pid = start_judge({"--task=probe", "--time-limit=600000", startable("judge_subject", scripts), tests.path});
    for (int waited = 0; lines_of(work.path + "/pids") == 0 && waited < 600; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(lines_of(work.path + "/pids"), 1) << "the daemon never started";
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(none_left(work.path)) << "the daemon outlived the judge";
  }
}

}  // namespace
