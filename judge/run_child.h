// Runs one program, with its arguments, in a given directory under a CPU-time, a wall-clock and a
// memory limit that hold for it and all it starts, and says how it ended: exit status or signal,
// CPU ms, peak resident memory, which limit stopped it. The judge is a child subreaper and walks
// the tree through /proc every 5 ms (cost: the tree's size); checked by tests/judge/judge_test and
// judge_tree_test.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace judge {

// Set from a signal handler: the signal that asks the judge to stop (an interrupt, a hang-up,
// a termination, a reader gone), and the process group of the program running meanwhile, which
// the handler ends at once; the run then ends the rest of the program's tree.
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

// The start of a /proc file, at most `size - 1` bytes, NUL-terminated: their count, or -1. The
// file is `kept` open, when not negative, and read anew from its start (/proc makes it again).
inline ssize_t read_proc(const char* path, char* text, std::size_t size, int kept = -1) {
  int fd = kept >= 0 ? kept : open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t k = pread(fd, text, size - 1, 0);
  if (kept < 0) close(fd);
  if (k < 0) return -1;
  text[k] = 0;
  return k;
}

// Resident memory and its peak so far (VmRSS, VmHWM) in KiB from a status file of /proc; false
// when it has none, as a process or thread that has ended (its memory is gone or another's).
inline bool memory_in(const char* path, long& rss, long& hwm, int kept = -1) {
  rss = hwm = 0;
  char text[4096];
  if (read_proc(path, text, sizeof text, kept) <= 0) return false;
  const char* r = std::strstr(text, "VmRSS:");
  if (!r) return false;
  rss = std::strtol(r + 6, nullptr, 10);
  if (const char* h = std::strstr(text, "VmHWM:")) hwm = std::strtol(h + 6, nullptr, 10);
  return true;
}

inline void memory_of(pid_t pid, long& rss, long& hwm) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  memory_in(path, rss, hwm);
}

// A process as /proc/PID/stat shows it.
struct Stat {
  char state = 0;  // 'Z': its first thread has ended, and with threads <= 1 the whole process
  pid_t ppid = 0;
  unsigned long long ticks = 0;      // user and system clock ticks, its own and its reaped children's
  unsigned long long own_ticks = 0;  // its own only
  unsigned long long started = 0;    // its start, in clock ticks since boot: with the id, which process
  long threads = 0;
};

inline bool stat_of(pid_t pid, Stat& s, int kept = -1) {
  char path[64], text[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  if (read_proc(path, text, sizeof text, kept) <= 0) return false;
  // The name in parentheses may hold blanks and parentheses: fields count from the last ')'.
  const char* p = std::strrchr(text, ')');
  if (!p || p[1] != ' ' || !p[2]) return false;
  s.state = p[2];
  p += 3;
  long long field[23] = {};  // fields 4 (the parent) to 22 (the start)
  for (int k = 4; k <= 22; ++k) {
    char* end = nullptr;
    field[k] = std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  s.ppid = static_cast<pid_t>(field[4]);
  s.ticks = static_cast<unsigned long long>(field[14] + field[15] + field[16] + field[17]);
  s.own_ticks = static_cast<unsigned long long>(field[14] + field[15]);
  s.started = static_cast<unsigned long long>(field[22]);
  s.threads = static_cast<long>(field[20]);
  return true;
}

// The process ids of a task's `children` file of /proc, added to `out`; read to its end, since one
// read may stop short of it. False when there is no such file.
inline bool children_in(const char* path, std::vector<pid_t>& out, int kept = -1) {
  int fd = kept >= 0 ? kept : open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[4096];
  long value = -1;  // the number being read, which may go on in the next block
  for (off_t at = 0;;) {
    ssize_t k = pread(fd, block, sizeof block, at);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    at += k;
    for (ssize_t i = 0; i < k; ++i) {
      if (block[i] >= '0' && block[i] <= '9') {
        value = (value < 0 ? 0 : value * 10) + (block[i] - '0');
      } else if (value >= 0) {
        out.push_back(static_cast<pid_t>(value));
        value = -1;
      }
    }
  }
  if (value >= 0) out.push_back(static_cast<pid_t>(value));
  if (kept < 0) close(fd);
  return true;
}

// The numbered entries of a directory of /proc: its processes, or a process's threads.
inline void numbered_entries(const char* path, std::vector<pid_t>& out) {
  out.clear();
  DIR* dir = opendir(path);
  if (!dir) return;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] >= '1' && e->d_name[0] <= '9') out.push_back(static_cast<pid_t>(std::atol(e->d_name)));
  closedir(dir);
}

// Whether the kernel lists each task's children (CONFIG_PROC_CHILDREN); without that the tree is
// found from every process's parent, a scan of all of /proc.
inline bool children_files() {
  static const bool there = [] {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(getpid()),
                  static_cast<int>(getpid()));
    return access(path, R_OK) == 0;
  }();
  return there;
}

// Two processes of one address space, as a child made by vfork or clone(CLONE_VM) is until it
// execs: its memory is its parent's and is counted once. False where the kernel cannot tell.
inline bool same_memory(pid_t a, pid_t b) {
#ifdef SYS_kcmp
  const long kcmp_vm = 1;  // KCMP_VM of <linux/kcmp.h>
  return syscall(SYS_kcmp, static_cast<long>(a), static_cast<long>(b), kcmp_vm, 0UL, 0UL) == 0;
#else
  (void)a, (void)b;
  return false;
#endif
}

// A process's proportional share of its resident memory (Pss) in KiB: its own pages whole and
// those it shares divided among their holders; `rss` where the kernel does not say.
inline long share_of(pid_t pid, long rss) {
  char path[64], text[4096];
  std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", static_cast<int>(pid));
  if (read_proc(path, text, sizeof text) <= 0) return rss;
  const char* p = std::strstr(text, "\nPss:");
  return p ? std::min(rss, std::strtol(p + 5, nullptr, 10)) : rss;
}

inline double ms_of(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// One look at the program's tree: its CPU so far (the reaped processes' and the live ones'),
// its resident memory now and the highest peak of one of its processes.
struct Sample {
  double cpu_ms = 0;
  long rss_kib = 0, hwm_kib = 0;
};

// The program's tree during one run. Every process of it descends from the judge, whose children
// are the program's main process and the orphans the kernel hands a subreaper; the judge runs
// one program at a time, so all of them are the program's.
class Tree {
 public:
  explicit Tree(pid_t main) : judge_(getpid()), main_(main), files_(children_files()) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(judge_));
    numbered_entries(path, judge_tids_);
    if (judge_tids_.empty()) judge_tids_.push_back(judge_);
    for (pid_t tid : judge_tids_) judge_children_.push_back(files_ ? open_task(judge_, tid, "children") : -1);
    main_stat_ = open_task(main_, 0, "stat");
    main_status_ = open_task(main_, 0, "status");
    main_children_ = files_ ? open_task(main_, main_, "children") : -1;
  }
  ~Tree() {
    for (int fd : judge_children_)
      if (fd >= 0) close(fd);
    for (int fd : {main_stat_, main_status_, main_children_})
      if (fd >= 0) close(fd);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Reaps the ended processes the judge holds (all but the main one, whose process group the
  // run kills before it lets it go) and sums the tree's CPU and memory. Each process is read
  // before its children are listed, so that a child its parent reaps meanwhile counts once.
  Sample look() {
    Sample s;
    unsigned long long ticks = 0;
    stack_.clear();
    counted_.clear();
    if (!files_) scan();
    push_children(judge_, judge_tids_, -1, judge_children_.data());
    while (!stack_.empty()) {
      Entry e = stack_.back();
      stack_.pop_back();
      bool is_main = e.pid == main_;
      Stat st;
      if (!stat_of(e.pid, st, is_main ? main_stat_ : -1)) continue;
      bool ended = st.state == 'Z' && st.threads <= 1;
      // Its own CPU so far, kept past its end: a process the kernel reaps for a parent that
      // ignores SIGCHLD leaves no count in anyone's usage, only in what the watch saw of it.
      unsigned long long& own = own_seen_[{e.pid, st.started}];
      if (st.own_ticks > own) own_ticks_ += st.own_ticks - own, own = st.own_ticks;
      if (ended && e.parent == judge_ && !is_main && reap(e.pid)) continue;
      ticks += st.ticks;
      if (ended) continue;
      // A lone first thread alive is the common case; else the threads are listed, since a
      // first thread that has ended (pthread_exit) shows no memory and holds no children.
      if (st.threads == 1 && st.state != 'Z') {
        tids_.assign(1, e.pid);
      } else {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(e.pid));
        numbered_entries(path, tids_);
      }
      long rss = 0, hwm = 0;
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(e.pid));
      if (!memory_in(path, rss, hwm, is_main ? main_status_ : -1))
        for (pid_t tid : tids_) {
          std::snprintf(path, sizeof path, "/proc/%d/task/%d/status", static_cast<int>(e.pid), static_cast<int>(tid));
          if (tid != e.pid && memory_in(path, rss, hwm)) break;
        }
      s.hwm_kib = std::max(s.hwm_kib, hwm);
      if (rss > 0 && !(e.parent_rss > 0 && same_memory(e.parent, e.pid))) counted_.emplace_back(e.pid, rss);
      push_children(e.pid, tids_, rss, is_main && tids_.size() == 1 && tids_[0] == main_ ? &main_children_ : nullptr);
    }
    // Pages that processes share since a fork are in each one's VmRSS: with more than one, each
    // counts its share of them (Pss), which costs a walk of its page tables.
    for (const auto& [pid, rss] : counted_) s.rss_kib += counted_.size() > 1 ? share_of(pid, rss) : rss;
    double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    s.cpu_ms = std::max(reaped_ms + static_cast<double>(ticks) * tick_ms, static_cast<double>(own_ticks_) * tick_ms);
    return s;
  }

  // Kills every process of the tree and reaps each, until the judge has no child left: a process
  // forked while the others were killed is found the next time round. The main process's status
  // and usage are given back. A process that the judge may not signal (one that took another
  // user's ids, as su does) cannot be ended: once only such are left, the judge leaves them.
  void end(int& status, struct rusage& main_usage) {
    bool main_reaped = false;
    for (int idle = 0;;) {
      if (!main_reaped) kill(-main_, SIGKILL);
      stack_.clear();
      if (!files_) scan();
      push_children(judge_, judge_tids_, -1, judge_children_.data());
      std::vector<pid_t> tops;
      for (const Entry& e : stack_) tops.push_back(e.pid);
      bool any = !stack_.empty(), progress = false;
      while (!stack_.empty()) {
        pid_t pid = stack_.back().pid;
        stack_.pop_back();
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
        numbered_entries(path, tids_);
        Stat st;
        bool ended = stat_of(pid, st) && st.state == 'Z' && st.threads <= 1;
        push_children(pid, tids_, -1);  // before the kill hands them to the judge
        if (kill(pid, SIGKILL) == 0 && !ended) progress = true;
      }
      for (;;) {
        struct rusage usage = {};
        int got_status = 0;
        pid_t got = wait4(-1, &got_status, WNOHANG, &usage);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return;  // no child left
        if (got == 0) break;
        progress = true;
        if (WIFSTOPPED(got_status)) continue;  // a tracee's stop, ended by the kill: its end comes next
        auto left = std::find(abandoned().begin(), abandoned().end(), got);
        if (left != abandoned().end()) {
          abandoned().erase(left);  // an earlier run's, not this one's
          continue;
        }
        reaped_ms += ms_of(usage);
        if (got == main_) {
          status = got_status;
          main_usage = usage;
          main_reaped = true;
        } else {
          reaped_peak_kib = std::max(reaped_peak_kib, static_cast<long>(usage.ru_maxrss));
        }
      }
      if (main_reaped && !any) return;  // only those an earlier run left
      idle = progress ? 0 : idle + 1;
      if (idle > 100) {
        abandoned().insert(abandoned().end(), tops.begin(), tops.end());
        return;
      }
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }

  double reaped_ms = 0;      // the CPU of every process the judge has reaped in this run
  long reaped_peak_kib = 0;  // and the highest peak of those but the main one

 private:
  struct Entry {
    pid_t pid, parent;
    long parent_rss;  // the parent's resident memory, -1 for the judge
  };

  // The judge's children that an earlier run could not end, and so no later run's.
  static std::vector<pid_t>& abandoned() {
    static std::vector<pid_t> pids;
    return pids;
  }

  bool reap(pid_t pid) {
    struct rusage usage = {};
    int status = 0;
    if (wait4(pid, &status, WNOHANG, &usage) != pid) return false;
    reaped_ms += ms_of(usage);
    reaped_peak_kib = std::max(reaped_peak_kib, static_cast<long>(usage.ru_maxrss));
    return true;
  }

  // /proc/PID/NAME, or with a thread /proc/PID/task/TID/NAME, kept open for the run: the files
  // of the judge and the main process, read at every look.
  static int open_task(pid_t pid, pid_t tid, const char* name) {
    char path[80];
    if (tid > 0)
      std::snprintf(path, sizeof path, "/proc/%d/task/%d/%s", static_cast<int>(pid), static_cast<int>(tid), name);
    else
      std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
    return open(path, O_RDONLY | O_CLOEXEC);
  }

  // The children of `pid`, whose threads are `tids` (their lists kept open in `kept`, if given),
  // onto the stack: from each thread's list, or from the parents of the last scan.
  void push_children(pid_t pid, const std::vector<pid_t>& tids, long rss, const int* kept = nullptr) {
    if (files_) {
      found_.clear();
      for (std::size_t k = 0; k < tids.size(); ++k) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(pid), static_cast<int>(tids[k]));
        children_in(path, found_, kept ? kept[k] : -1);
      }
      for (pid_t child : found_)
        if (pid != judge_ || !left_before(child)) stack_.push_back({child, pid, rss});
      return;
    }
    auto at = std::lower_bound(parents_.begin(), parents_.end(), std::make_pair(pid, static_cast<pid_t>(0)));
    for (; at != parents_.end() && at->first == pid; ++at)
      if (pid != judge_ || !left_before(at->second)) stack_.push_back({at->second, pid, rss});
  }

  bool left_before(pid_t pid) { return std::find(abandoned().begin(), abandoned().end(), pid) != abandoned().end(); }

  // Every process's parent, (parent, process) in order, where no children lists are kept.
  void scan() {
    parents_.clear();
    std::vector<pid_t> all;
    numbered_entries("/proc", all);
    for (pid_t pid : all) {
      Stat st;
      if (stat_of(pid, st)) parents_.emplace_back(st.ppid, pid);
    }
    std::sort(parents_.begin(), parents_.end());
  }

  pid_t judge_, main_;
  bool files_;
  std::vector<pid_t> judge_tids_, tids_, found_;
  std::vector<int> judge_children_;
  int main_stat_, main_status_, main_children_;
  std::vector<Entry> stack_;
  std::vector<std::pair<pid_t, long>> counted_;  // the processes whose memory counts, and their VmRSS
  std::vector<std::pair<pid_t, pid_t>> parents_;
  // Each process seen in this run, by its id and start (an id may come back), with its own ticks
  // at the last look, and their sum: a floor of the tree's CPU that nothing counts twice.
  std::map<std::pair<pid_t, unsigned long long>, unsigned long long> own_seen_;
  unsigned long long own_ticks_ = 0;
};

// Marks every descriptor from `first` on to close at the exec: what the judge itself was given
// open by its caller (a CI runner's pipe, a terminal) is nothing the program may hold. The
// kernel does it in one call where it can, else each descriptor below the process's limit.
inline void close_at_exec_from(int first) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
  struct rlimit files = {};
  rlim_t last = getrlimit(RLIMIT_NOFILE, &files) == 0 ? std::min<rlim_t>(files.rlim_cur, 1 << 16) : 1024;
  for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// In the child: the directory; standard input on `streams.in` and output on `streams.out`,
// each /dev/null when negative, and standard error on `streams.err`; the limits; a process
// group of its own (so that all it starts can be ended); exec.
[[noreturn]] inline void start(char* const* argv, const std::string& dir, const Streams& streams, int report_fd,
                               const Limits& limits) {
  setpgid(0, 0);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);  // only its copies at 0 and 1 reach the program
  int from[3] = {streams.in < 0 ? null_fd : streams.in, streams.out < 0 ? null_fd : streams.out, streams.err};
  // A source that is itself 0, 1 or 2 (the judge started with one closed) is moved up first,
  // so that putting one in place cannot take away another.
  bool ok = chdir(dir.c_str()) == 0 && null_fd >= 0;
  for (int& fd : from)
    if (ok && fd < 3) ok = (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) >= 0;
  for (int k = 0; k < 3 && ok; ++k) ok = dup2(from[k], k) == k;
  if (ok) close_at_exec_from(3);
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

// Which limit the tree has passed, if any; keeps the peak memory seen: the tree's resident
// memory at once, or one process's own peak.
inline Stop over_limit(const Sample& s, const Limits& limits, std::chrono::steady_clock::time_point began,
                       long& peak_kib) {
  peak_kib = std::max({peak_kib, s.rss_kib, s.hwm_kib});
  if (peak_kib > limits.memory_mib * 1024) return Stop::memory;
  if (s.cpu_ms > static_cast<double>(limits.time_ms)) return Stop::cpu;
  auto wall = std::chrono::steady_clock::now() - began;
  if (wall > std::chrono::milliseconds(limits.time_ms * limits.wall_factor)) return Stop::wall;
  return Stop::none;
}

}  // namespace detail

// Runs `command` (an absolute path, then its arguments) in `dir` on `streams`.
inline Run run_program(const std::vector<std::string>& command, const std::string& dir, const Streams& streams,
                       const Limits& limits) {
  // Orphans of the program's tree come to the judge rather than to init, a setsid daemon's too.
  static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) == 0;
  (void)subreaper;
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
  detail::Tree tree(pid);
  double seen_ms = 0;
  while (!stop_signal) {
    // Seen ended but not yet reaped, so that its process group cannot yet be another's.
    siginfo_t info = {};
    // A stop for the judge as its tracer (PTRACE_TRACEME) is reported too, and is no end.
    int seen = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    bool gone = info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    if ((seen == 0 && info.si_pid == pid && gone) || (seen < 0 && errno != EINTR)) break;
    detail::Sample sample = tree.look();
    seen_ms = std::max(seen_ms, sample.cpu_ms);
    run.stopped = detail::over_limit(sample, limits, began, run.peak_kib);
    if (run.stopped != Stop::none) break;
    struct timespec pause = {0, 5000000};
    nanosleep(&pause, nullptr);
  }
  // The group first, while the main process's zombie holds its id; then all the tree.
  kill(-pid, SIGKILL);
  running_group = 0;
  int status = SIGKILL;  // a kill's status, should the main process itself be left unended
  struct rusage usage = {};
  tree.end(status, usage);
  if (read(report[0], &run.start_errno, sizeof run.start_errno) != sizeof run.start_errno) run.start_errno = 0;
  close(report[0]);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // Exact from the kernel's count of all the judge reaped, but never below what the watch saw
  // (a process whose parent ignored its end, so that nobody reaped it, leaves no count).
  run.cpu_ms = std::max(tree.reaped_ms, seen_ms);
  // The kernel's peak of the main process also counts this process's size at the fork: exact
  // only above it. The others' peaks are the program's own.
  run.peak_kib = std::max(run.peak_kib, tree.reaped_peak_kib);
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
