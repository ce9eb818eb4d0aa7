// judge: runs a program on every NAME.in of a folder, each in a fresh directory under CPU,
// wall-clock and memory limits, compares its answer with the expected one and prints one row
// a test and a total. Cost: the runs themselves; checked black-box by tests/judge_test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "folder.h"
#include "options.h"
#include "verdict.h"

#ifndef PROGRAM_LIST
#error "PROGRAM_LIST must list the programs as program:task,..."
#endif

namespace {

const char kUsage[] =
    "Usage: judge [OPTIONS] PROGRAM DIR\n"
    "Runs PROGRAM on every NAME.in of DIR, in name order, each in a fresh directory as the\n"
    "task's input file, and compares its answer file with NAME.PROGRAM.ans, NAME.ans,\n"
    "NAME.PROGRAM.out or NAME.out (the first there): byte for byte, else token by token.\n"
    "\n"
    "Options:\n"
    "  --time-limit=MS     CPU time limit per test (default 1000); the wall clock gets 3 times it\n"
    "  --memory-limit=MIB  peak resident memory limit per test (default 256)\n"
    "  --task=WORD         the task word that names the files (known for the six programs)\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the name and version and exit\n"
    "Exit status:\n"
    "  0 all accepted, 1 a test failed, 2 a usage error, 3 nothing could be judged.\n";

// The judge's own temporary directory, removed on every way out.
std::string scratch_dir;

// Ends the run with one line on standard error: status 2 for a usage error, 3 otherwise.
[[noreturn]] void fail(int status, const std::string& what) {
  std::fprintf(stderr, "judge: %s\n", what.c_str());
  std::error_code ignored;
  if (!scratch_dir.empty()) std::filesystem::remove_all(scratch_dir, ignored);
  std::exit(status);
}

// A new directory of ours in TMPDIR (or /tmp).
std::string make_scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/judge.XXXXXX";
  if (!mkdtemp(pattern.data())) fail(3, "cannot make a temporary directory: " + std::string(std::strerror(errno)));
  return scratch_dir = pattern;
}

// An interrupt, a hang-up, a termination or a reader gone ends the judge between tests (the
// handler has already ended a running program): the scratch directory is removed and the
// signal then ends the judge as it would have.
void stop_if_asked() {
  int sig = judge::stop_signal;
  if (!sig) return;
  std::error_code ignored;
  if (!scratch_dir.empty()) std::filesystem::remove_all(scratch_dir, ignored);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::_Exit(128 + sig);
}

// A file of ours without a name in `dir`: made so where the file system can, else named and
// unlinked at once.
int unnamed_file(const std::string& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path = dir + "/stderr";
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

void catch_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = judge::on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
}

std::string known_task(const std::string& program) {
  std::istringstream list(PROGRAM_LIST);
  for (std::string entry; std::getline(list, entry, ',');) {
    std::size_t colon = entry.find(':');
    if (entry.substr(0, colon) == program) return entry.substr(colon + 1);
  }
  return "";
}

// The program as an absolute path (searched in PATH when it has no '/'), its name unresolved.
std::string locate(const std::string& program) {
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    const char* env = std::getenv("PATH");
    std::istringstream dirs(env ? env : "");
    path.clear();
    for (std::string d; std::getline(dirs, d, ':');)
      if (!d.empty() && judge::regular_file(d + "/" + program)) {
        path = d + "/" + program;
        break;
      }
    if (path.empty()) fail(3, program + ": no such program");
  }
  if (!judge::regular_file(path)) fail(3, program + ": no such program");
  if (access(path.c_str(), X_OK) != 0) fail(3, program + ": not executable");
  return path[0] == '/' ? path : std::filesystem::absolute(path).string();
}

struct Totals {
  std::map<judge::Kind, int> count;
  double cpu_ms = 0;
  long peak_kib = 0;
  bool peak_at_most = false;
};

struct Judging {
  judge::Options options;
  std::string program, name, task, scratch;
  int err_fd = -1;  // the programs' standard error, a file without a name
  int name_width = 4;
  Totals totals;
};

// A test's name as its row shows it: a file name may hold any byte but '/' and 0, and a line
// end or a terminal's escape in it would break the table.
std::string printable(const std::string& name) {
  std::string shown = judge::detail::shown(name, 200);
  return shown.substr(1, shown.size() - 2);
}

void print_row(const Judging& j, const std::string& test, const judge::Verdict& v, const judge::Run* run) {
  char cpu[32] = "-", mem[32] = "-";
  if (run) {
    std::snprintf(cpu, sizeof cpu, "%.0f", run->cpu_ms);
    std::snprintf(mem, sizeof mem, "%s%.1f", run->peak_at_most ? "<=" : "",
                  static_cast<double>(run->peak_kib) / 1024.0);
  }
  std::printf("%-*s  %-21s %7s %9s%s%s\n", j.name_width, printable(test).c_str(), judge::kind_name(v.kind), cpu, mem,
              v.note.empty() ? "" : "  ", printable(v.note).c_str());
  std::fflush(stdout);
}

// What the program wrote on standard error, from the start of the judge's unnamed file for it.
std::string head_of(int fd, std::size_t most) {
  std::string text(most, '\0');
  ssize_t got = pread(fd, text.data(), most, 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// Runs the k-th test in a directory of its own in scratch (one that a program made hard to
// remove, or made in the place of the next, costs no other test) and gives its verdict.
judge::Verdict judge_test(Judging& j, std::size_t k, const std::string& test, judge::Run& run, bool& ran) {
  const std::string& dir = j.options.dir;
  std::string expected_path = judge::answer_file(dir, test, j.name);
  if (expected_path.empty()) return {judge::Kind::no_answer, "none of " + test + ".ans, " + test + ".out"};
  std::string work = j.scratch + "/" + std::to_string(k) + ".XXXXXX";
  std::error_code ignored;
  if (!mkdtemp(work.data())) fail(3, "cannot make a directory in " + j.scratch + ": " + std::strerror(errno));
  // Copied, not held: the judge's own size at the fork is the floor of the peak it can measure.
  if (!judge::copy_file(dir + "/" + test + ".in", work + "/" + j.task + ".in"))
    return {judge::Kind::unread, test + ".in: " + std::strerror(errno)};
  // Standard error goes to a file without a name, which no program can take away or replace.
  if (ftruncate(j.err_fd, 0) != 0 || lseek(j.err_fd, 0, SEEK_SET) != 0)
    fail(3, std::string("cannot empty the file for standard error: ") + std::strerror(errno));
  run = judge::run_program(j.program, work, j.err_fd, j.options.limits);
  ran = true;
  std::string answer_path = work + "/" + j.task + ".out";
  auto answer = judge::regular_file(answer_path) ? judge::read_file(answer_path) : std::nullopt;
  auto expected = judge::read_file(expected_path);
  if (!expected) return {judge::Kind::unread, expected_path + ": " + std::strerror(errno)};
  judge::Verdict v = judge::verdict(run, head_of(j.err_fd, 4096), answer, *expected, j.task + ".out");
  std::filesystem::remove_all(work, ignored);
  return v;
}

void progress(bool shown, std::size_t k, std::size_t n, const std::string& test) {
  if (shown) std::fprintf(stderr, "\r[%zu/%zu] %s\x1b[K", k, n, printable(test).c_str());
}

void print_total(const Judging& j, std::size_t n) {
  int accepted = j.totals.count.count(judge::Kind::accepted) ? j.totals.count.at(judge::Kind::accepted) : 0;
  std::string line =
      "total: " + std::to_string(n) + (n == 1 ? " test, " : " tests, ") + std::to_string(accepted) + " accepted";
  for (const auto& [kind, count] : j.totals.count)
    if (kind != judge::Kind::accepted) line += ", " + std::to_string(count) + " " + judge::kind_name(kind);
  char tail[96];
  std::snprintf(tail, sizeof tail, "; CPU %.0f ms in all, peak %s%.1f MiB", j.totals.cpu_ms,
                j.totals.peak_at_most ? "<=" : "", static_cast<double>(j.totals.peak_kib) / 1024.0);
  std::printf("%s%s\n", line.c_str(), tail);
}

int judge_folder(Judging& j, const std::vector<std::string>& tests) {
  const judge::Limits& l = j.options.limits;
  std::printf("judge: %s on %s, task %s, %zu %s, CPU %ld ms, wall %ld ms, memory %ld MiB\n", j.name.c_str(),
              j.options.dir.c_str(), j.task.c_str(), tests.size(), tests.size() == 1 ? "test" : "tests", l.time_ms,
              l.time_ms * l.wall_factor, l.memory_mib);
  for (const std::string& t : tests) j.name_width = std::max<int>(j.name_width, static_cast<int>(printable(t).size()));
  std::printf("%-*s  %-21s %7s %9s\n", j.name_width, "test", "verdict", "CPU ms", "peak MiB");
  bool shown = isatty(2);
  for (std::size_t k = 0; k < tests.size(); ++k) {
    stop_if_asked();
    progress(shown, k + 1, tests.size(), tests[k]);
    judge::Run run;
    bool ran = false;
    judge::Verdict v = judge_test(j, k, tests[k], run, ran);
    if (shown) std::fprintf(stderr, "\r\x1b[K");
    print_row(j, tests[k], v, ran ? &run : nullptr);
    ++j.totals.count[v.kind];
    j.totals.cpu_ms += run.cpu_ms;
    if (run.peak_kib >= j.totals.peak_kib) j.totals.peak_at_most = run.peak_at_most;
    j.totals.peak_kib = std::max(j.totals.peak_kib, run.peak_kib);
    stop_if_asked();
  }
  print_total(j, tests.size());
  return j.totals.count[judge::Kind::accepted] == static_cast<int>(tests.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Judging j;
  try {
    j.options = judge::parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const judge::UsageError& e) {
    fail(2, std::string(e.what()) + " (judge --help shows the usage)");
  }
  if (j.options.help) return std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0;
  if (j.options.version) return std::printf("judge %s\n", CONTEST_BATCH_VERSION) < 0 || std::fflush(stdout) != 0;
  j.program = locate(j.options.program);
  j.name = std::filesystem::path(j.options.program).filename().string();
  j.task = j.options.task.empty() ? known_task(j.name) : j.options.task;
  if (j.task.empty()) fail(2, j.name + ": task unknown, give it with --task=WORD");
  struct stat st;
  if (stat(j.options.dir.c_str(), &st) != 0) fail(3, j.options.dir + ": no such folder");
  if (!S_ISDIR(st.st_mode)) fail(3, j.options.dir + ": not a folder");
  auto tests = judge::test_names(j.options.dir);
  if (!tests) fail(3, j.options.dir + ": cannot read: " + std::strerror(errno));
  if (tests->empty()) fail(3, j.options.dir + ": no tests (no NAME.in files)");
  catch_stop_signals();
  j.scratch = make_scratch();
  j.err_fd = unnamed_file(j.scratch);
  if (j.err_fd < 0) fail(3, "cannot make a file for standard error in " + j.scratch + ": " + std::strerror(errno));
  int status = judge_folder(j, *tests);
  std::error_code ignored;
  std::filesystem::remove_all(j.scratch, ignored);
  return status;
}
