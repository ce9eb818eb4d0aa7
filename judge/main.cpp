// judge: runs a program, or a command with its arguments, on every test of each folder (its NAME.in
// files, or a problem package's data/), each in a fresh directory under CPU, wall-clock, memory and
// output limits, compares its answer with the expected one (or lets a checker judge it) and reports
// one row a test and a total, as a table or for machines (report.h); one test at a time, or with
// --jobs side by side in worker processes (jobs.h). Cost: the runs themselves.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "folder.h"
#include "jobs.h"
#include "options.h"
#include "report.h"
#include "sandbox.h"
#include "scratch.h"
#include "stress.h"
#include "task_instances.h"
#include "test_list.h"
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
    "\n"
    "  judge [OPTIONS] DIR... -- COMMAND [ARG...]\n"
    "\n"
    "  judge [OPTIONS] --stress=N --generator=G --reference=R DIR -- COMMAND [ARG...]\n"
    "  (or PROGRAM DIR; G and R may be left out, see --stress)\n"
    "\n"
    "The second runs COMMAND (looked up in PATH without a '/') with its ARGs, as they are, on\n"
    "each DIR in turn; PROGRAM is then COMMAND's file name. A '--' before any DIR only ends the\n"
    "options. Exit status 1 is a rejected input for the six programs, else a runtime error\n"
    "shown with the last line of standard error.\n"
    "\n"
    "Tests:\n"
    "A DIR holding data/ is a problem package: data/sample, data/secret and the groups below\n"
    "them in name order, each test named by its path below data/, then data/invalid_input,\n"
    "whose inputs must be rejected. A NAME.rejected beside NAME.in (empty, or a text the\n"
    "message must hold) says so too: accepted when the program exits 1 with one line on\n"
    "standard error and leaves no answer.\n"
    "\n"
    "Options:\n"
    "  --stdio               the input on standard input, the answer from standard output\n"
    "  --sandbox             the program under bubblewrap (bwrap): no network, the system\n"
    "                        read-only, only its test's folder writable\n"
    "  --time-limit=MS       CPU time limit per test (default 1000); the wall clock gets 3\n"
    "                        times it\n"
    "  --memory-limit=MIB    peak resident memory limit per test (default 256)\n"
    "  --output-limit=MIB    the size no file or output of the program may reach (default\n"
    "                        256): one cut short at it cannot be told from one that fits\n"
    "  --task=WORD           the task word that names the files (known for the six programs)\n"
    "  --checker=COMMAND     an output validator, run as COMMAND input answer feedback_dir/\n"
    "                        with the program's answer on standard input: exit status 42\n"
    "                        accepts, 43 refuses, feedback_dir/judgemessage.txt is the note\n"
    "                        (COMMAND is split at blanks, never read by a shell)\n"
    "  --float-tolerance=E   tokens that both read as decimal numbers are equal within E,\n"
    "                        absolutely or relatively to the expected one\n"
    "  --format=FORM         the report on standard output: table (the default), json (one\n"
    "                        document for the whole run) or junit (JUnit XML, as CI reads it)\n"
    "  --jobs=N              N tests of a folder judged side by side (default 1, at most 64),\n"
    "                        each under its own limits, the rows in the folder's order; a\n"
    "                        loaded machine stretches wall time, so keep N within the cores\n"
    "  --stress=N            judge N instances of --generator instead of DIR's tests,\n"
    "                        each against --reference's answer; the first disagreement is\n"
    "                        cut down and saved in DIR as stress-SEED.in and .ans (or\n"
    "                        .rejected), a test of the folder from then on\n"
    "  --generator=COMMAND   run as COMMAND SEED: its standard output is one instance;\n"
    "                        without it, for the tasks subsequences, binary, maniac and\n"
    "                        stair, the judge's own: small first, growing, well-formed, and\n"
    "                        a disagreement cut by the task's items (elements, digits,\n"
    "                        letters, values) instead of by lines and tokens\n"
    "  --reference=COMMAND   the slow sure solution, run as the program is; without it\n"
    "                        distinct_totals or window_chains for subsequences or binary\n"
    "                        (beside the judge, else in PATH); maniac and stair need one\n"
    "  --seed=S              the first instance's seed (default: from the clock), then\n"
    "                        S+1, ...; the header shows it\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the name and version and exit\n"
    "\n"
    "Verdicts:\n"
    "Each with the words of Kattis and DOMjudge where they differ.\n"
    "  accepted               AC, CORRECT\n"
    "  wrong answer           WA, WRONG-ANSWER (NO-OUTPUT without an answer)\n"
    "  runtime error          RTE, RUN-ERROR\n"
    "  time limit exceeded    TLE, TIMELIMIT\n"
    "  memory limit exceeded  MLE, RUN-ERROR\n"
    "  output limit exceeded  OLE, OUTPUT-LIMIT\n"
    "  rejected input         the six programs' exit status 1 where an answer is expected\n"
    "  no expected answer     no answer file for the test; the program is not run\n"
    "  test unreadable        a test's file cannot be read, or changed after judging began\n"
    "  judge error            JE, JUDGE-ERROR: a checker or the test's folder failed\n"
    "  interrupted            the judge was stopped during the test: no verdict\n"
    "\n"
    "Exit status:\n"
    "  0 all accepted, 1 a test failed, 2 a usage error, 3 nothing could be judged or the\n"
    "  report could not be written.\n";

// The judge's own scratch folder, removed on every way out.
judge::Scratch scratch;

// Ends the run with one line on standard error: status 2 for a usage error, 3 otherwise.
[[noreturn]] void fail(int status, const std::string& what) {
  std::fprintf(stderr, "judge: %s\n", what.c_str());
  judge::jobs::end_all();
  scratch.remove();
  std::exit(status);
}

// An interrupt, a quit, a hang-up, a termination or a reader gone ends the judge (the handler
// has already ended a running program, and with --jobs the workers end theirs, waited for
// here): the scratch folder is removed and the signal then ends
// the judge as it would have; a quit leaves no core file, since the judge is not dumpable.
void stop_if_asked() {
  int sig = judge::stop_signal;
  if (!sig) return;
  judge::jobs::end_all();
  scratch.remove();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::_Exit(128 + sig);
}

// After each part of the report: one that cannot be written (a full device, say) ends the run
// with a message, not a success nobody can read.
void reported() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  int e = errno;
  stop_if_asked();
  fail(3, std::string("cannot write the report: ") + std::strerror(e));
}

void catch_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = judge::on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
}

std::string known_task(const std::string& program) {
  std::istringstream list(PROGRAM_LIST);
  for (std::string entry; std::getline(list, entry, ',');) {
    std::size_t colon = entry.find(':');
    if (entry.substr(0, colon) == program) return entry.substr(colon + 1);
  }
  return "";
}

// The program as an absolute path (searched in PATH when it has no '/'), its name unresolved;
// `what` names it in a refusal.
std::string locate(const std::string& program, const std::string& what = "") {
  std::string path = program.find('/') == std::string::npos ? judge::in_path(program) : program;
  if (path.empty()) fail(3, what + program + ": no such program");
  if (!judge::regular_file(path)) fail(3, what + program + ": no such program");
  if (access(path.c_str(), X_OK) != 0) fail(3, what + program + ": not executable");
  return path[0] == '/' ? path : std::filesystem::absolute(path).string();
}

// A descriptor closed with its holder.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int from) : fd(from) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// What the judge saw of a test's files before any program ran: a later program that changes
// them (another test's, rewriting this one's answer) is found out, not believed.
struct Seen {
  std::string answer;    // the expected answer's path; empty when there is none
  std::string rejected;  // the NAME.rejected's path; empty when there is none
  struct stat input = {}, expected = {}, rejected_as = {};
};

struct Judging {
  judge::Options options;
  std::vector<std::string> command;  // the program's absolute path, then its arguments
  std::vector<std::string> checker;  // the output validator's absolute path, then its words
  std::string name, task, dir;
  std::string bwrap;                              // with --sandbox, bwrap's path
  bool project = false;                           // one of the six, whose exit status 1 rejects the input
  int err_fd = -1;                                // the programs' standard error, a file without a name
  int out_fd = -1;                                // and with --stdio their standard output, another
  int gen_fd = -1;                                // with --stress, the generator's standard output, a third
  std::vector<std::string> generator, reference;  // with --stress, their absolute paths, then their words
  judge::Totals totals;
  std::unique_ptr<judge::Report> report;  // in the form --format asks for
};

// A test's name as the progress line shows it: a file name may hold any byte but '/' and 0, and
// a line end or a terminal's escape in it would break the line.
std::string printable(const std::string& name) { return judge::report::printable(name, 200); }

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

// Whether the judge's unnamed file `fd` holds one line: some bytes, and no line end before its
// last byte. Read through a block, however much the program wrote.
bool one_line(int fd) {
  char block[65536];
  off_t at = 0;
  for (;;) {
    ssize_t k = pread(fd, block, sizeof block, at);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return at > 0;
    const char* end = static_cast<const char*>(std::memchr(block, '\n', static_cast<std::size_t>(k)));
    if (end && (end + 1 != block + k || pread(fd, block, 1, at + k) != 0)) return false;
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
  int fd = judge::detail::open_regular(path);
  int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (fd >= 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool unchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A file of the test as the judge first saw it: nullopt when it is, else why not.
std::optional<std::string> still_as_seen(const std::string& path, const struct stat& seen) {
  struct stat now;
  if (stat(path.c_str(), &now) != 0) return path + ": " + std::strerror(errno);
  if (!unchanged(now, seen)) return path + " changed after judging began";
  return std::nullopt;
}

// A file a checker is given by name, in its folder: the judge's unnamed copy linked there, or
// where that cannot be, copied.
bool place(int fd, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return judge::copy_file(self, path);
}

// The output validator on the program's answer: `COMMAND input answer feedback_dir/ < output`,
// in a folder of its own, under limits roomier than the program's.
judge::Verdict run_checker(Judging& j, std::size_t k, int input_fd, int expected_fd, int answer_fd) {
  std::string dir = scratch.folder("check" + std::to_string(k));
  if (dir.empty() || mkdir((dir + "/feedback").c_str(), 0700) != 0)
    return {judge::Kind::judge_error, "cannot make the checker's folder: " + std::string(std::strerror(errno))};
  if (!place(input_fd, dir + "/input") || !place(expected_fd, dir + "/answer"))
    return {judge::Kind::judge_error, "cannot give the checker its files: " + std::string(std::strerror(errno))};
  std::vector<std::string> command = j.checker;
  for (const char* arg : {"/input", "/answer", "/feedback/"}) command.push_back(dir + arg);
  judge::Streams streams;
  streams.in = answer_fd;
  streams.err = j.err_fd;
  empty(j.err_fd, "standard error");
  lseek(answer_fd, 0, SEEK_SET);
  judge::Limits limits = j.options.limits;
  limits.time_ms = std::max(limits.time_ms, 10000L);
  limits.memory_mib = std::max(limits.memory_mib, 1024L);
  judge::Run run = judge::run_program(command, dir, streams, limits);
  auto message = judge::read_file(dir + "/feedback/judgemessage.txt", 4096);
  return judge::checked(run, message ? judge::last_line(judge::first_line(*message)) : "",
                        judge::last_line(part_of(j.err_fd, 4096, true)));
}

// The answer the program left in its folder: a plain file it wrote, never followed through a
// link. -1 with `why` saying what stands there instead, empty when nothing does.
int answer_in(int work_fd, const std::string& name, std::string& why) {
  int fd = openat(work_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 && errno == ENOENT) return -1;
  if (fd < 0 && errno == ELOOP) {
    why = "the answer file " + name + " is a symbolic link, not followed";
  } else if (fd < 0 || fstat(fd, &st) != 0) {
    why = "the answer file " + name + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "the answer file " + name + " is not a plain file";
  } else {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

// Runs the k-th test in a folder of its own in the scratch folder and gives its verdict;
// nullopt when an interrupt cut the run short.
std::optional<judge::Verdict> run_test(Judging& j, std::size_t k, const judge::Test& t, const Seen& seen,
                                       judge::Run& run, bool& ran) {
  using judge::Kind;
  std::string input_path = t.dir + "/" + t.base + ".in";
  if (!t.must_reject && seen.answer.empty())
    return judge::Verdict{Kind::no_answer, "none of " + t.base + ".ans, " + t.base + ".out"};
  if (auto why = still_as_seen(input_path, seen.input)) return judge::Verdict{Kind::unread, *why};
  if (!t.must_reject)
    if (auto why = still_as_seen(seen.answer, seen.expected)) return judge::Verdict{Kind::unread, *why};
  std::string wanted;
  if (!seen.rejected.empty()) {
    if (auto why = still_as_seen(seen.rejected, seen.rejected_as)) return judge::Verdict{Kind::unread, *why};
    auto text = judge::read_file(seen.rejected, 4096);
    if (!text) return judge::Verdict{Kind::unread, t.base + ".rejected: " + std::strerror(errno)};
    wanted = text->substr(0, text->find_last_not_of(" \t\r\n\v\f") + 1);
  }
  if (!scratch.ready())
    return judge::Verdict{Kind::judge_error, "cannot make a scratch folder: " + std::string(std::strerror(errno))};
  // Taken before the program starts: what it is compared with is the answer as it was.
  Fd expected(t.must_reject ? -1 : judge::taken(seen.answer, scratch.path()));
  if (!t.must_reject && expected.fd < 0) return judge::Verdict{Kind::unread, seen.answer + ": " + std::strerror(errno)};
  Fd input(!j.checker.empty() && !t.must_reject ? judge::taken(input_path, scratch.path()) : -1);
  if (!j.checker.empty() && !t.must_reject && input.fd < 0)
    return judge::Verdict{Kind::unread, input_path + ": " + std::strerror(errno)};
  std::string work = scratch.folder(std::to_string(k));
  Fd work_fd(work.empty() ? -1 : open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (work_fd.fd < 0)
    return judge::Verdict{Kind::judge_error, "cannot make the test's folder: " + std::string(std::strerror(errno))};
  judge::Streams streams;
  streams.err = j.err_fd;
  Fd stdin_fd;
  if (j.options.stdio) {
    // Held open, not copied: the program reads the test's own file.
    stdin_fd.fd = streams.in = open_input(input_path);
    if (streams.in < 0) return judge::Verdict{Kind::unread, input_path + ": " + std::strerror(errno)};
    streams.out = j.out_fd;
    empty(j.out_fd, "standard output");
  } else if (!judge::copy_file(input_path, work + "/" + j.task + ".in")) {
    // Copied, not held: the judge's own size at the fork is the floor of the peak it can measure.
    return judge::Verdict{Kind::unread, input_path + ": " + std::strerror(errno)};
  }
  // Standard error goes to a file without a name, which no program can take away or replace.
  empty(j.err_fd, "standard error");
  run = judge::run_program(j.bwrap.empty() ? j.command : judge::sandbox::wrap(j.bwrap, work, j.command), work, streams,
                           j.options.limits);
  ran = true;
  if (judge::stop_signal) return std::nullopt;
  // The six write one line of their own; another program's error, a trace's, comes last.
  std::string err = part_of(j.err_fd, 4096, false);
  std::string err_line = j.project ? judge::first_line(err) : judge::last_line(part_of(j.err_fd, 4096, true));
  std::string answer_name = j.options.stdio ? "standard output" : j.task + ".out", why;
  Fd answer(j.options.stdio ? dup(j.out_fd) : answer_in(work_fd.fd, answer_name, why));
  struct stat st = {}, err_st = {};
  // An empty file is no answer: the six programs, like fopen, make their answer file at the start.
  bool answered = answer.fd >= 0 && fstat(answer.fd, &st) == 0 && st.st_size > 0;
  // A program that ignores the signal of the file limit meets it as a failed write instead.
  off_t most = static_cast<off_t>(j.options.limits.output_mib) << 20;
  if (run.start_errno == 0 && run.stopped == judge::Stop::none &&
      (st.st_size >= most || (fstat(j.err_fd, &err_st) == 0 && err_st.st_size >= most)))
    return judge::Verdict{Kind::output_limit, "a file reached the output limit"};
  if (t.must_reject) {
    if (auto how = judge::ending(run, err_line, j.project, true)) return how;
    return judge::rejection(run, err, one_line(j.err_fd), answered || !why.empty(), wanted);
  }
  if (auto how = judge::ending(run, err_line, j.project)) return how;
  if (answer.fd < 0) return judge::Verdict{Kind::wrong_answer, why.empty() ? "no answer file " + answer_name : why};
  if (!j.checker.empty()) {
    judge::Verdict checked = run_checker(j, k, input.fd, expected.fd, answer.fd);
    // An interrupt that ended the checker leaves the test without a verdict, as the program's does.
    if (judge::stop_signal) return std::nullopt;
    return checked;
  }
  judge::Comparison c = judge::compare_fds(answer.fd, expected.fd, j.options.float_tolerance);
  if (c.answer_errno != 0 || c.expected_errno != 0) return judge::Verdict{Kind::unread, c.difference};
  return judge::compared(c);
}

void progress(bool shown, std::size_t k, std::size_t n, const std::string& test) {
  if (shown) std::fprintf(stderr, "\r[%zu/%zu] %s\x1b[K", k, n, printable(test).c_str());
}

void print_total(const Judging& j, bool interrupted) {
  j.report->total(j.totals, interrupted);
  reported();
}

// Ends the run after an interrupt: the total of the tests judged so far, then the signal.
[[noreturn]] void interrupted(const Judging& j) {
  if (judge::stop_signal != SIGPIPE) print_total(j, true);
  stop_if_asked();
  std::_Exit(3);
}

// A test's row, and its verdict, CPU and peak in the folder's total.
void reported_test(Judging& j, const std::string& name, const judge::Verdict& v, const judge::Run* run) {
  j.report->test(name, &v, run);
  reported();
  judge::Run none;
  const judge::Run& r = run ? *run : none;
  ++j.totals.count[v.kind];
  ++j.totals.done;
  j.totals.cpu_ms += r.cpu_ms;
  if (r.peak_kib >= j.totals.peak_kib) j.totals.peak_at_most = r.peak_at_most;
  j.totals.peak_kib = std::max(j.totals.peak_kib, r.peak_kib);
}

// The folder's total, then its status: 0 when all `n` tests were accepted.
int folder_judged(Judging& j, std::size_t n) {
  print_total(j, false);
  int accepted = j.totals.count[judge::Kind::accepted];
  j.totals = judge::Totals();
  return accepted == static_cast<int>(n) ? 0 : 1;
}

int judge_folder(Judging& j, const std::vector<judge::Test>& tests, const std::vector<Seen>& seen) {
  j.report->folder(j.dir, tests);
  reported();
  bool shown = isatty(2);
  for (std::size_t k = 0; k < tests.size(); ++k) {
    if (judge::stop_signal) interrupted(j);
    progress(shown, k + 1, tests.size(), tests[k].name);
    judge::Run run;
    bool ran = false;
    std::optional<judge::Verdict> v = run_test(j, k, tests[k], seen[k], run, ran);
    scratch.empty();
    if (shown) std::fprintf(stderr, "\r\x1b[K");
    if (!v) {
      if (judge::stop_signal != SIGPIPE) {
        j.report->test(tests[k].name, nullptr, nullptr);
        reported();
      }
      interrupted(j);
    }
    reported_test(j, tests[k].name, *v, ran ? &run : nullptr);
  }
  return folder_judged(j, tests.size());
}

// With --jobs: the folder's tests handed to the workers in order, their rows printed in that
// order as each is reached; the progress line names the test the table waits for.
int judge_folder_side_by_side(Judging& j, judge::jobs::Pool& pool, std::size_t d,
                              const std::vector<judge::Test>& tests) {
  using End = judge::jobs::Outcome::End;
  j.report->folder(j.dir, tests);
  reported();
  bool shown = isatty(2);
  progress(shown, 1, tests.size(), tests[0].name);
  bool cut = pool.run(d, tests.size(), [&](std::size_t k, const judge::jobs::Outcome& o) {
    if (shown) std::fprintf(stderr, "\r\x1b[K");
    if (judge::stop_signal == SIGPIPE) return;
    if (o.end == End::cut_short) {
      j.report->test(tests[k].name, nullptr, nullptr);
      reported();
      return;
    }
    reported_test(j, tests[k].name, o.verdict, o.ran ? &o.run : nullptr);
    if (k + 1 < tests.size() && !judge::stop_signal) progress(shown, k + 2, tests.size(), tests[k + 1].name);
  });
  if (cut) interrupted(j);
  return folder_judged(j, tests.size());
}

// The folders' tests judged by `jobs` workers, each its own subreaper with its own scratch
// folder in one of the judge's; the judge itself runs no program.
int judge_side_by_side(Judging& j, const std::vector<std::vector<judge::Test>>& tests,
                       const std::vector<std::vector<Seen>>& seen) {
  std::size_t most = 0;
  for (const auto& folder : tests) most = std::max(most, folder.size());
  judge::jobs::Work work;
  // The scratch folder in the judge's, which removes it should the worker die, made there anew
  // should a program remove it, and never elsewhere; the programs still get the TMPDIR they
  // were given.
  std::string room;
  auto ready_in_room = [&room] {
    scratch.place_in(room);
    return scratch.ready();
  };
  work.setup = [&](const std::string& given_room) -> std::string {
    room = given_room;
    if (!ready_in_room()) return "cannot make a temporary directory: " + std::string(std::strerror(errno));
    j.err_fd = judge::unnamed_file(scratch.path());
    if (j.err_fd < 0) return "cannot make a file for standard error in " + scratch.path() + ": " + std::strerror(errno);
    if (j.options.stdio && (j.out_fd = judge::unnamed_file(scratch.path())) < 0)
      return "cannot make a file for standard output in " + scratch.path() + ": " + std::strerror(errno);
    return "";
  };
  work.judge = [&](std::size_t d, std::size_t k) {
    judge::jobs::Outcome o;
    // The judge's folder removed (by a program) leaves this worker no place for its tests: it
    // ends, and one started in the folder the judge makes anew takes its place.
    if (!ready_in_room()) {
      o.verdict.note = "found the judge's folder for its workers removed: " + std::string(std::strerror(errno));
      o.end = judge::jobs::Outcome::End::retired;
      return o;
    }
    std::optional<judge::Verdict> v = run_test(j, k, tests[d][k], seen[d][k], o.run, o.ran);
    scratch.empty();
    if (v)
      o.verdict = *v;
    else
      o.end = judge::jobs::Outcome::End::cut_short;
    return o;
  };
  work.finish = [] { scratch.remove(); };
  // A test's record is due within its wall limit and its checker's, and as long again (at
  // least 5 s) for the rest of its judging on a loaded machine.
  const judge::Limits& l = j.options.limits;
  long wall_ms = l.time_ms * l.wall_factor + (j.checker.empty() ? 0 : std::max(l.time_ms, 10000L) * l.wall_factor);
  std::chrono::milliseconds hold(wall_ms + std::max(wall_ms, 5000L));
  judge::jobs::Pool pool(std::min(j.options.jobs, most), hold, work, [](const std::string& why) { fail(3, why); });
  judge::jobs::active() = &pool;
  if (!pool.start()) fail(3, "cannot make a temporary directory: " + std::string(std::strerror(errno)));
  int status = 0;
  for (std::size_t d = 0; d < tests.size(); ++d) {
    j.dir = j.options.dirs[d];
    status = std::max(status, judge_folder_side_by_side(j, pool, d, tests[d]));
  }
  pool.end_workers();
  judge::jobs::active() = nullptr;
  return status;
}

// What the judge sees of each test's files before any program runs.
std::vector<Seen> first_seen(const Judging& j, const std::vector<judge::Test>& tests) {
  std::vector<Seen> seen(tests.size());
  for (std::size_t k = 0; k < tests.size(); ++k) {
    const judge::Test& t = tests[k];
    stat((t.dir + "/" + t.base + ".in").c_str(), &seen[k].input);
    // The text a rejection must hold is a test's file too: emptied or removed, any would do.
    std::string rejected = t.dir + "/" + t.base + ".rejected";
    if (t.must_reject && stat(rejected.c_str(), &seen[k].rejected_as) == 0 && S_ISREG(seen[k].rejected_as.st_mode))
      seen[k].rejected = rejected;
    if (t.must_reject) continue;
    seen[k].answer = judge::answer_file(t.dir, t.base, j.name);
    if (!seen[k].answer.empty()) stat(seen[k].answer.c_str(), &seen[k].expected);
  }
  return seen;
}

// Limits roomier than the program's, for the generator as for a checker.
judge::Limits roomy(const judge::Limits& given) {
  judge::Limits limits = given;
  limits.time_ms = std::max(limits.time_ms, 10000L);
  limits.memory_mib = std::max(limits.memory_mib, 1024L);
  return limits;
}

// The kind and note of a verdict as one phrase, for a failure's line.
std::string phrase(const judge::Verdict& v) { return judge::kind_name(v.kind) + (v.note.empty() ? "" : ": " + v.note); }

// The generator's instance for `seed`: its standard output, where it ended with status 0.
std::optional<std::string> generate(Judging& j, std::uint64_t seed, std::string& why) {
  std::string work = scratch.ready() ? scratch.folder("generator") : "";
  if (work.empty()) {
    why = "cannot make its folder: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  std::vector<std::string> command = j.generator;
  command.push_back(std::to_string(seed));
  judge::Streams streams;
  streams.out = j.gen_fd;
  streams.err = j.err_fd;
  empty(j.gen_fd, "the generator's output");
  empty(j.err_fd, "standard error");
  judge::Limits limits = roomy(j.options.limits);
  judge::Run run = judge::run_program(command, work, streams, limits);
  scratch.empty();
  struct stat st = {};
  fstat(j.gen_fd, &st);
  if (run.start_errno == 0 && run.stopped == judge::Stop::none && st.st_size >= (off_t{limits.output_mib} << 20)) {
    why = "its output reached the output limit";
    return std::nullopt;
  }
  if (auto how = judge::ending(run, judge::last_line(part_of(j.err_fd, 4096, true)), false)) {
    why = phrase(*how);
    return std::nullopt;
  }
  return part_of(j.gen_fd, static_cast<std::size_t>(st.st_size), false);
}

// The reference on the instance at `input`, run as the program is: its answer saved beside
// the instance as `answer`, or an empty `rejected` where it rejects the input (exit status 1,
// one line on standard error, no answer).
judge::stress::Reference run_reference(Judging& j, const std::string& input, const std::string& answer,
                                       const std::string& rejected, std::string& why) {
  using judge::stress::Reference;
  std::string work = scratch.folder("reference");
  Fd work_fd(work.empty() ? -1 : open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (work_fd.fd < 0) {
    why = "cannot make its folder: " + std::string(std::strerror(errno));
    return Reference::failed;
  }
  judge::Streams streams;
  streams.err = j.err_fd;
  Fd stdin_fd;
  if (j.options.stdio) {
    stdin_fd.fd = streams.in = open_input(input);
    streams.out = j.out_fd;
    empty(j.out_fd, "standard output");
  }
  if (j.options.stdio ? streams.in < 0 : !judge::copy_file(input, work + "/" + j.task + ".in")) {
    why = "cannot give it the instance: " + std::string(std::strerror(errno));
    return Reference::failed;
  }
  empty(j.err_fd, "standard error");
  judge::Run run = judge::run_program(j.bwrap.empty() ? j.reference : judge::sandbox::wrap(j.bwrap, work, j.reference),
                                      work, streams, j.options.limits);
  std::string answer_name = j.options.stdio ? "standard output" : j.task + ".out", odd;
  Fd out(j.options.stdio ? dup(j.out_fd) : answer_in(work_fd.fd, answer_name, odd));
  struct stat st = {};
  bool answered = out.fd >= 0 && fstat(out.fd, &st) == 0 && st.st_size > 0;
  if (run.start_errno == 0 && run.stopped == judge::Stop::none &&
      st.st_size >= (off_t{j.options.limits.output_mib} << 20)) {
    why = "its answer reached the output limit";
    return Reference::failed;
  }
  if (run.start_errno == 0 && run.stopped == judge::Stop::none && run.signal == 0 && run.exit_code == 1 &&
      one_line(j.err_fd) && !answered && odd.empty()) {
    if (judge::stress::write_new(rejected, "")) return Reference::rejected;
    why = rejected + ": " + std::strerror(errno);
    return Reference::failed;
  }
  if (auto how = judge::ending(run, judge::last_line(part_of(j.err_fd, 4096, true)), false)) {
    why = phrase(*how);
    return Reference::failed;
  }
  if (out.fd < 0) {
    why = odd.empty() ? "no answer file " + answer_name : odd;
    return Reference::failed;
  }
  if (!judge::copy_file("/proc/self/fd/" + std::to_string(out.fd), answer)) {
    why = "cannot keep its answer: " + std::string(std::strerror(errno));
    return Reference::failed;
  }
  return Reference::answered;
}

// One instance judged: the reference's answer first, then the program through the folder
// mode's own run, as a test of a folder that holds the instance and that answer.
judge::stress::Trial try_instance(Judging& j, const std::string& instance) {
  judge::stress::Trial t;
  std::string dir = scratch.ready() ? scratch.folder("instance") : "";
  std::string input = dir + "/i.in";
  if (dir.empty() || !judge::stress::write_new(input, instance)) {
    t.why = "cannot write the instance: " + std::string(std::strerror(errno));
    scratch.empty();
    return t;
  }
  t.reference = run_reference(j, input, dir + "/i.ans", dir + "/i.rejected", t.why);
  if (t.reference != judge::stress::Reference::failed && !judge::stop_signal) {
    judge::Test test{dir, "i", "i", t.reference == judge::stress::Reference::rejected};
    Seen seen = first_seen(j, {test})[0];
    bool ran = false;
    t.verdict = run_test(j, 0, test, seen, t.run, ran);
  }
  scratch.empty();
  return t;
}

int judge_stress(Judging& j) {
  using End = judge::stress::Result::End;
  judge::stress::Sides sides;
  sides.generate = [&](std::uint64_t seed, std::string& why) { return generate(j, seed, why); };
  if (j.generator.empty()) {
    std::uint64_t first = *j.options.seed;
    sides.generate = [&j, first](std::uint64_t seed, std::string&) {
      return std::optional<std::string>(judge::task_instances::generate(j.task, seed, seed - first));
    };
    sides.cut = [&j](const std::string& text, const judge::stress::Predicate& still, std::size_t most) {
      return judge::task_instances::shrink(j.task, text, still, most);
    };
  }
  sides.judge = [&](const std::string& instance) { return try_instance(j, instance); };
  sides.stopped = [] { return judge::stop_signal != 0; };
  j.report->folder(j.dir, {});
  reported();
  // 500 runs of each side at most: the cut's cost stays within a few hundred instances'.
  judge::stress::Result r = judge::stress::run(*j.options.seed, j.options.stress, sides, 500, isatty(2) != 0);
  j.totals = r.totals;
  if (r.end == End::interrupted) interrupted(j);
  if (r.end == End::failed) fail(3, r.why);
  auto* table = dynamic_cast<judge::stress::Table*>(j.report.get());
  if (r.end == End::agree) {
    if (table)
      table->summary(std::to_string(r.instances) + (r.instances == 1 ? " instance" : " instances") + ", all agree");
    print_total(j, false);
    return 0;
  }
  std::optional<std::string> answer;
  if (r.trial.reference == judge::stress::Reference::answered) {
    // The smallest's answer, again: the reference's of the last cut kept was removed with it.
    std::string dir = scratch.ready() ? scratch.folder("answer") : "";
    std::string why;
    if (dir.empty() || !judge::stress::write_new(dir + "/i.in", r.smallest))
      fail(3, "cannot write the instance: " + std::string(std::strerror(errno)));
    if (run_reference(j, dir + "/i.in", dir + "/i.ans", dir + "/i.rejected", why) !=
        judge::stress::Reference::answered) {
      // Ended by the interrupt's handler, it did not fail: the run was stopped.
      if (judge::stop_signal) interrupted(j);
      fail(3, "the reference failed on the smallest instance of seed " + std::to_string(r.seed) + ": " + why);
    }
    answer = judge::read_file(dir + "/i.ans");
    scratch.empty();
    if (!answer) fail(3, "cannot read the reference's answer: " + std::string(std::strerror(errno)));
  }
  std::string why;
  std::optional<std::string> name = judge::stress::save(j.dir, r.seed, r.smallest, answer, why);
  if (!name) fail(3, "cannot save the disagreement: " + why);
  judge::Verdict shown = *r.trial.verdict;
  shown.note = "seed " + std::to_string(r.seed) + ": " + shown.note +
               (answer               ? ""
                : shown.note.empty() ? "the reference rejects it"
                                     : "; the reference rejects it");
  j.report->test(*name, &shown, &r.trial.run);
  reported();
  // The folder's name as the header shows it: a line end or an escape in it would break the line.
  std::string saved = j.dir + "/" + *name + ".in";
  if (table)
    table->summary("disagreement at seed " + std::to_string(r.seed) + " after " + std::to_string(r.instances) +
                   (r.instances == 1 ? " instance" : " instances") + ", saved " +
                   judge::report::printable(saved, saved.size()) + " (" + std::to_string(r.smallest.size()) +
                   " bytes, from " + std::to_string(r.original.size()) + ")");
  print_total(j, false);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Ignored by whoever started the judge, it would let the kernel reap each child unseen, bwrap's
  // probe and every program, their exit status and usage lost: the judge waits for them itself.
  std::signal(SIGCHLD, SIG_DFL);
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
  j.project = !known_task(j.name).empty();
  j.task = j.options.task.empty() ? known_task(j.name) : j.options.task;
  if (j.task.empty() && !j.options.stdio) fail(2, j.name + ": task unknown, give it with --task=WORD");
  if (!j.options.checker.empty()) {
    j.checker = {locate(j.options.checker[0], "--checker: ")};
    j.checker.insert(j.checker.end(), j.options.checker.begin() + 1, j.options.checker.end());
  }
  if (j.options.stress) {
    // Without --generator the task's own instances, without --reference the task's own program:
    // maniac's and stair's two programs answer differently, so neither is the sure one.
    bool own = judge::task_instances::known(j.task);
    const char* hint = " (judge --help shows the usage)";
    if ((j.options.generator.empty() || j.options.reference.empty()) && !own)
      fail(2,
           "--stress needs --generator and --reference, the task's own being known only for subsequences, "
           "binary, maniac and stair" +
               std::string(hint));
    if (j.options.reference.empty() && (j.task == "maniac" || j.task == "stair"))
      fail(2, "--stress needs --reference for task " + j.task + ": its two programs answer differently" + hint);
    if (!j.options.generator.empty()) {
      j.generator = {locate(j.options.generator[0], "--generator: ")};
      j.generator.insert(j.generator.end(), j.options.generator.begin() + 1, j.options.generator.end());
    }
    if (j.options.reference.empty()) {
      std::string mine = j.task == "subsequences" ? "distinct_totals" : "window_chains";
      std::error_code ignored;
      std::string beside = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string() + "/" + mine;
      j.options.reference = {judge::regular_file(beside) && access(beside.c_str(), X_OK) == 0 ? beside : mine};
    }
    j.reference = {locate(j.options.reference[0], "--reference: ")};
    j.reference.insert(j.reference.end(), j.options.reference.begin() + 1, j.options.reference.end());
    if (!j.options.seed)
      j.options.seed = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count()) %
                       1000000000u;
  }
  // Every folder is looked at, and every test's files, before any test runs, so that a wrong
  // folder costs no judging and a program that changes a later test's files is found out.
  std::vector<std::vector<judge::Test>> tests;
  std::vector<std::vector<Seen>> seen;
  for (const std::string& dir : j.options.stress ? std::vector<std::string>() : j.options.dirs) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) fail(3, dir + ": no such folder");
    if (!S_ISDIR(st.st_mode)) fail(3, dir + ": not a folder");
    auto found = judge::tests_of(dir);
    if (!found) fail(3, dir + ": cannot read: " + std::strerror(errno));
    if (found->empty()) fail(3, dir + ": no tests (no NAME.in files)");
    seen.push_back(first_seen(j, *found));
    tests.push_back(std::move(*found));
  }
  if (j.options.stress) {
    // Where a disagreement is saved, which the folder mode then judges.
    const std::string& dir = j.options.dirs[0];
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) fail(3, dir + ": no such folder");
    if (!S_ISDIR(st.st_mode)) fail(3, dir + ": not a folder");
    if (access(dir.c_str(), W_OK | X_OK) != 0)
      fail(3, dir + ": cannot save a disagreement there: " + std::strerror(errno));
    // A package's tests are its data/ alone: a test saved beside it would never be judged.
    if (stat((dir + "/data").c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      fail(3, dir + ": a problem package (it holds data/): a disagreement saved there would be no test of it");
  }
  // Not dumpable: a program running as the same user cannot open the judge's descriptors (the
  // answers it took) or its folders through /proc.
  prctl(PR_SET_DUMPABLE, 0);
  catch_stop_signals();
  // Side by side, each worker makes its own scratch folder and files.
  bool side_by_side = j.options.jobs > 1;
  if (!side_by_side && !scratch.ready())
    fail(3, "cannot make a temporary directory: " + std::string(std::strerror(errno)));
  if (!side_by_side && (j.err_fd = judge::unnamed_file(scratch.path())) < 0)
    fail(3, "cannot make a file for standard error in " + scratch.path() + ": " + std::strerror(errno));
  if (!side_by_side && j.options.stdio && (j.out_fd = judge::unnamed_file(scratch.path())) < 0)
    fail(3, "cannot make a file for standard output in " + scratch.path() + ": " + std::strerror(errno));
  if (j.options.stress && (j.gen_fd = judge::unnamed_file(scratch.path())) < 0)
    fail(3, "cannot make a file for the generator's output in " + scratch.path() + ": " + std::strerror(errno));
  judge::Settings settings;
  settings.program = j.name;
  settings.command = {j.options.program};
  settings.command.insert(settings.command.end(), j.options.args.begin(), j.options.args.end());
  settings.limits = j.options.limits;
  settings.stdio = j.options.stdio;
  settings.task = j.options.stdio ? "" : j.task;
  settings.checker = j.options.checker;
  settings.float_tolerance = j.options.float_tolerance;
  settings.sandbox = !j.bwrap.empty();
  settings.jobs = j.options.jobs;
  settings.folders = j.options.stress ? 1 : tests.size();
  if (j.options.stress) {
    j.dir = j.options.dirs[0];
    judge::stress::Plan plan{
        *j.options.seed,
        j.options.stress,
        j.generator.empty() ? "built-in " + j.task : std::filesystem::path(j.options.generator[0]).filename().string(),
        std::filesystem::path(j.options.reference[0]).filename().string(),
        j.options.generator,
        j.options.reference};
    settings.stress = plan;
    if (j.options.format == judge::Format::table)
      j.report = std::make_unique<judge::stress::Table>(settings);
    else
      j.report = judge::make_report(j.options.format, settings);
    int status = judge_stress(j);
    scratch.remove();
    return status;
  }
  j.report = judge::make_report(j.options.format, settings);
  if (side_by_side) return judge_side_by_side(j, tests, seen);
  int status = 0;
  for (std::size_t d = 0; d < tests.size(); ++d) {
    j.dir = j.options.dirs[d];
    status = std::max(status, judge_folder(j, tests[d], seen[d]));
  }
  scratch.remove();
  return status;
}
