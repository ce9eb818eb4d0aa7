// judge: runs a program, or a command with its arguments, on every NAME.in of each folder, each
// in a fresh directory under CPU, wall-clock and memory limits, its input a file or standard
// input, compares its answer with the expected one and prints one row a test and a total.
// Cost: the runs themselves; checked black-box by tests/judge_test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "folder.h"
#include "options.h"
#include "sandbox.h"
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
    "Forms:\n"
    "  judge [OPTIONS] PROGRAM DIR\n"
    "  judge [OPTIONS] DIR... -- COMMAND [ARG...]\n"
    "The second runs COMMAND (looked up in PATH without a '/') with its ARGs, as they are, on\n"
    "each DIR in turn; PROGRAM is then COMMAND's file name. A '--' before any DIR only ends the\n"
    "options. Exit status 1 is a rejected input for the six programs, else a runtime error\n"
    "shown with the last line of standard error.\n"
    "\n"
    "Options:\n"
    "  --stdio             the input on standard input, the answer from standard output\n"
    "  --sandbox           the program under bubblewrap (bwrap): no network, the system read-only,\n"
    "                      only its test's folder writable\n"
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
int unnamed_file(const std::string& dir, const std::string& name) {
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path = dir + "/" + name;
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
  std::vector<std::string> command;  // the program's absolute path, then its arguments
  std::string name, shown, task, scratch, dir;
  std::string bwrap;     // with --sandbox, bwrap's path
  bool project = false;  // one of the six, whose exit status 1 rejects the input
  int err_fd = -1;       // the programs' standard error, a file without a name
  int out_fd = -1;       // and with --stdio their standard output, another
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

// What the program wrote on standard error, the first `most` bytes of the judge's unnamed file
// for it, or with `last` its last.
std::string part_of(int fd, std::size_t most, bool last) {
  struct stat st;
  off_t at = 0;
  if (last && fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(most)) at = st.st_size - static_cast<off_t>(most);
  std::string text(most, '\0');
  ssize_t got = pread(fd, text.data(), most, at);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// The whole of an unnamed file of ours, from its start; nullopt (and errno) when it cannot be
// read.
std::optional<std::string> whole_of(int fd) {
  std::string bytes;
  char block[65536];
  for (off_t at = 0;;) {
    ssize_t k = pread(fd, block, sizeof block, at);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return std::nullopt;
    if (k == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(k));
    at += k;
  }
}

// Empties one of the judge's unnamed files for the next run.
void empty(int fd, const char* what) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
    fail(3, std::string("cannot empty the file for ") + what + ": " + std::strerror(errno));
}

// The test's input, read-only, as the program's standard input: a regular file only, since
// one that became a FIFO could hold the program for ever. -1 (and errno) when it cannot be.
int open_input(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st = {};
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int e = S_ISREG(st.st_mode) ? errno : EINVAL;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Runs the k-th test in a directory of its own in scratch (one that a program made hard to
// remove, or made in the place of the next, costs no other test) and gives its verdict.
judge::Verdict judge_test(Judging& j, std::size_t k, const std::string& test, judge::Run& run, bool& ran) {
  const std::string& dir = j.dir;
  std::string expected_path = judge::answer_file(dir, test, j.name);
  if (expected_path.empty()) return {judge::Kind::no_answer, "none of " + test + ".ans, " + test + ".out"};
  std::string work = j.scratch + "/" + std::to_string(k) + ".XXXXXX";
  std::error_code ignored;
  if (!mkdtemp(work.data())) fail(3, "cannot make a directory in " + j.scratch + ": " + std::strerror(errno));
  judge::Streams streams;
  streams.err = j.err_fd;
  std::string input_path = dir + "/" + test + ".in";
  if (j.options.stdio) {
    // Held open, not copied: the program reads the test's own file.
    streams.in = open_input(input_path);
    if (streams.in < 0) {
      std::string why = std::strerror(errno);
      std::filesystem::remove_all(work, ignored);
      return {judge::Kind::unread, test + ".in: " + why};
    }
    streams.out = j.out_fd;
    empty(j.out_fd, "standard output");
  } else if (!judge::copy_file(input_path, work + "/" + j.task + ".in")) {
    // Copied, not held: the judge's own size at the fork is the floor of the peak it can measure.
    std::string why = std::strerror(errno);
    std::filesystem::remove_all(work, ignored);
    return {judge::Kind::unread, test + ".in: " + why};
  }
  // Standard error goes to a file without a name, which no program can take away or replace.
  empty(j.err_fd, "standard error");
  run = judge::run_program(j.bwrap.empty() ? j.command : judge::sandbox::wrap(j.bwrap, work, j.command), work, streams,
                           j.options.limits);
  ran = true;
  if (streams.in >= 0) close(streams.in);
  std::optional<std::string> answer;
  std::string answer_name = "standard output";
  if (j.options.stdio) {
    answer = whole_of(j.out_fd);
  } else {
    answer_name = j.task + ".out";
    std::string answer_path = work + "/" + answer_name;
    if (judge::regular_file(answer_path)) answer = judge::read_file(answer_path);
  }
  std::filesystem::remove_all(work, ignored);
  auto expected = judge::read_file(expected_path);
  if (!expected) return {judge::Kind::unread, expected_path + ": " + std::strerror(errno)};
  // The six write one line of their own; another program's error, a trace's, comes last.
  std::string err_line =
      j.project ? judge::first_line(part_of(j.err_fd, 4096, false)) : judge::last_line(part_of(j.err_fd, 4096, true));
  return judge::verdict(run, err_line, j.project, answer, *expected, answer_name);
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
  std::string through = j.options.stdio ? "standard input and output" : "task " + j.task;
  std::printf("judge: %s on %s, %s, %zu %s, CPU %ld ms, wall %ld ms, memory %ld MiB\n", j.shown.c_str(), j.dir.c_str(),
              through.c_str(), tests.size(), tests.size() == 1 ? "test" : "tests", l.time_ms, l.time_ms * l.wall_factor,
              l.memory_mib);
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
  int accepted = j.totals.count[judge::Kind::accepted];
  j.totals = Totals();
  return accepted == static_cast<int>(tests.size()) ? 0 : 1;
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
  if (j.options.sandbox)
    if (std::string why = judge::sandbox::refusal(j.bwrap); !why.empty()) fail(3, "--sandbox: " + why);
  j.command = {locate(j.options.program)};
  j.command.insert(j.command.end(), j.options.args.begin(), j.options.args.end());
  j.name = std::filesystem::path(j.options.program).filename().string();
  j.shown = j.name;
  for (const std::string& arg : j.options.args) j.shown += " " + arg;
  j.project = !known_task(j.name).empty();
  j.task = j.options.task.empty() ? known_task(j.name) : j.options.task;
  if (j.task.empty() && !j.options.stdio) fail(2, j.name + ": task unknown, give it with --task=WORD");
  // Every folder is looked at before any test runs, so that a wrong one costs no judging.
  std::vector<std::vector<std::string>> tests;
  for (const std::string& dir : j.options.dirs) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) fail(3, dir + ": no such folder");
    if (!S_ISDIR(st.st_mode)) fail(3, dir + ": not a folder");
    auto names = judge::test_names(dir);
    if (!names) fail(3, dir + ": cannot read: " + std::strerror(errno));
    if (names->empty()) fail(3, dir + ": no tests (no NAME.in files)");
    tests.push_back(std::move(*names));
  }
  catch_stop_signals();
  j.scratch = make_scratch();
  j.err_fd = unnamed_file(j.scratch, "stderr");
  if (j.err_fd < 0) fail(3, "cannot make a file for standard error in " + j.scratch + ": " + std::strerror(errno));
  if (j.options.stdio && (j.out_fd = unnamed_file(j.scratch, "stdout")) < 0)
    fail(3, "cannot make a file for standard output in " + j.scratch + ": " + std::strerror(errno));
  int status = 0;
  for (std::size_t d = 0; d < tests.size(); ++d) {
    j.dir = j.options.dirs[d];
    status = std::max(status, judge_folder(j, tests[d]));
  }
  std::error_code ignored;
  std::filesystem::remove_all(j.scratch, ignored);
  return status;
}
