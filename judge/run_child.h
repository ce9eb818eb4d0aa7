// Runs one program, with its arguments, in a given directory under a CPU-time, a wall-clock and
// a memory limit and says how it ended: exit status or signal, CPU ms, peak resident memory,
// which limit stopped it. One process at a time, watched every 5 ms from this thread; checked by tests/judge_test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace judge {

// Set from a signal handler: the signal that asks the judge to stop (an interrupt, a hang-up,
// a termination, a reader gone), and the process group of the program running meanwhile, which
// the handler ends at once so that nothing the judge started outlives it.
inline volatile std::sig_atomic_t stop_signal = 0;
inline volatile std::sig_atomic_t running_group = 0;

inline void on_stop_signal(int sig) {
  stop_signal = sig;
  if (running_group > 0) kill(-static_cast<pid_t>(running_group), SIGKILL);
}

struct Limits {
  long time_ms = 1000;    // CPU time, user and system
  long memory_mib = 256;  // peak resident memory
  long wall_factor = 3;   // the wall-clock limit is this multiple of the CPU limit
  long output_mib = 256;  // the largest file the program may write
};

enum class Stop { none, cpu, wall, memory };

// The program's standard streams: input and output (-1 for /dev/null) and error, the judge's
// descriptors, which the program gets as 0, 1 and 2.
struct Streams {
  int in = -1, out = -1, err = -1;
};

struct Run {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;
  int start_errno = 0;  // the exec failed with this
  Stop stopped = Stop::none;
  double cpu_ms = 0;
  long peak_kib = 0;
  // The peak is known only to be at most peak_kib: the kernel's count starts from this
  // process's own size at the fork, and the program never went above it.
  bool peak_at_most = false;
};

namespace detail {

// Resident memory and its peak so far (VmRSS, VmHWM) of a live process, in KiB; 0 once gone.
inline void memory_of(pid_t pid, long& rss, long& hwm) {
  rss = hwm = 0;
  char path[64], text[4096];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t k = read(fd, text, sizeof text - 1);
  close(fd);
  if (k <= 0) return;
  text[k] = 0;
  if (const char* p = std::strstr(text, "VmRSS:")) rss = std::strtol(p + 6, nullptr, 10);
  if (const char* p = std::strstr(text, "VmHWM:")) hwm = std::strtol(p + 6, nullptr, 10);
}

// User and system CPU time of a live process so far, in ms (the kernel's clock ticks).
inline double cpu_of(pid_t pid) {
  char path[64], text[2048];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t k = read(fd, text, sizeof text - 1);
  close(fd);
  if (k <= 0) return 0;
  text[k] = 0;
  // The name in parentheses may hold blanks: fields count from the last ')'.
  const char* p = std::strrchr(text, ')');
  unsigned long long utime = 0, stime = 0;
  if (!p || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// In the child: the directory; standard input on `streams.in` and output on `streams.out`,
// each /dev/null when negative, and standard error on `streams.err`; the limits; a process
// group of its own (so that all it starts can be ended); exec.
[[noreturn]] inline void start(char* const* argv, const std::string& dir, const Streams& streams, int report_fd,
                               const Limits& limits) {
  setpgid(0, 0);
  int null_fd = open("/dev/null", O_RDWR);
  int from[3] = {streams.in < 0 ? null_fd : streams.in, streams.out < 0 ? null_fd : streams.out, streams.err};
  // A source that is itself 0, 1 or 2 (the judge started with one closed) is moved up first,
  // so that putting one in place cannot take away another.
  bool ok = chdir(dir.c_str()) == 0 && null_fd >= 0;
  for (int& fd : from)
    if (ok && fd < 3) ok = (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) >= 0;
  for (int k = 0; k < 3 && ok; ++k) ok = dup2(from[k], k) == k;
  if (!ok) {
    int e = errno;
    (void)!write(report_fd, &e, sizeof e);
    _exit(127);
  }
  // The kernel's own CPU limit backs the watch up, a second above it.
  rlim_t cpu_s = static_cast<rlim_t>(limits.time_ms / 1000 + 2);
  struct rlimit cpu = {cpu_s, cpu_s + 1}, fsize = {}, core = {0, 0};
  fsize.rlim_cur = fsize.rlim_max = static_cast<rlim_t>(limits.output_mib) << 20;
  setrlimit(RLIMIT_CPU, &cpu);
  setrlimit(RLIMIT_FSIZE, &fsize);
  setrlimit(RLIMIT_CORE, &core);
  signal(SIGPIPE, SIG_DFL);
  execv(argv[0], argv);
  int e = errno;
  (void)!write(report_fd, &e, sizeof e);
  _exit(127);
}

// Which limit a live process has passed, if any; keeps the peak memory seen.
inline Stop over_limit(pid_t pid, const Limits& limits, std::chrono::steady_clock::time_point began, long& peak_kib) {
  long rss, hwm;
  memory_of(pid, rss, hwm);
  if (hwm > peak_kib) peak_kib = hwm;
  if (rss > peak_kib) peak_kib = rss;
  if (peak_kib > limits.memory_mib * 1024) return Stop::memory;
  if (cpu_of(pid) > static_cast<double>(limits.time_ms)) return Stop::cpu;
  auto wall = std::chrono::steady_clock::now() - began;
  if (wall > std::chrono::milliseconds(limits.time_ms * limits.wall_factor)) return Stop::wall;
  return Stop::none;
}

}  // namespace detail

// Runs `command` (an absolute path, then its arguments) in `dir` on `streams`.
inline Run run_program(const std::vector<std::string>& command, const std::string& dir, const Streams& streams,
                       const Limits& limits) {
  Run run;
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    run.start_errno = errno;
    return run;
  }
  long own_kib, own_peak;
  detail::memory_of(getpid(), own_kib, own_peak);
  auto began = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) detail::start(argv.data(), dir, streams, report[1], limits);
  close(report[1]);
  if (pid < 0) {
    run.start_errno = errno;
    close(report[0]);
    return run;
  }
  setpgid(pid, pid);  // as the child does, so that the group exists before either goes on
  running_group = pid;
  int status = 0;
  struct rusage usage = {};
  for (;;) {
    // Seen ended but not yet reaped, so that its process group cannot yet be another's.
    siginfo_t info = {};
    int seen = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((seen == 0 && info.si_pid == pid) || (seen < 0 && errno != EINTR)) break;
    if (stop_signal) kill(-pid, SIGKILL);
    if (run.stopped == Stop::none) {
      run.stopped = detail::over_limit(pid, limits, began, run.peak_kib);
      if (run.stopped != Stop::none) kill(-pid, SIGKILL);
    }
    struct timespec pause = {0, 5000000};
    nanosleep(&pause, nullptr);
  }
  kill(-pid, SIGKILL);  // whatever it started and left behind
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  running_group = 0;
  if (read(report[0], &run.start_errno, sizeof run.start_errno) != sizeof run.start_errno) run.start_errno = 0;
  close(report[0]);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.cpu_ms = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  // The kernel's peak also counts this process's size at the fork: exact only above it.
  if (usage.ru_maxrss > own_kib) {
    run.peak_kib = std::max(run.peak_kib, static_cast<long>(usage.ru_maxrss));
  } else if (run.peak_kib < own_kib) {
    run.peak_kib = own_kib;
    run.peak_at_most = true;
  }
  if (run.stopped == Stop::none && run.signal == SIGXCPU) run.stopped = Stop::cpu;
  if (run.stopped == Stop::none && run.cpu_ms > static_cast<double>(limits.time_ms)) run.stopped = Stop::cpu;
  if (run.stopped == Stop::none && run.peak_kib > limits.memory_mib * 1024) run.stopped = Stop::memory;
  return run;
}

}  // namespace judge
