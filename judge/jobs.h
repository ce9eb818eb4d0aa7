// The judge's --jobs: worker processes, each a child subreaper with a scratch folder of its own,
// so that one test's processes never enter another's tree walk. They share the user, so only
// --sandbox keeps one test out of another's folder. The judge hands each worker one test at a
// time over a socket, with a deadline, and reports the records (verdict and run) in the folder's
// order; a worker lost costs its test a judge error and is replaced. Constant work a test.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "run_child.h"
#include "scratch.h"
#include "verdict.h"

namespace judge::jobs {

// A test's end as a worker tells it.
struct Outcome {
  // retired: the worker cannot judge any more (its note says why) and ends.
  enum class End : std::uint8_t { judged, cut_short, fatal, retired };
  End end = End::judged;
  bool ran = false;  // the program ran: `run` holds its CPU and memory
  Verdict verdict{Kind::judge_error, ""};
  Run run;
};

namespace detail {

template <class T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T get(const std::string& in, std::size_t& at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

// Both ends are one binary: the fields go in the processor's own order and sizes.
constexpr std::size_t kHead = 4 + 4 + 5 + 3 * 4 + 8 + 8;
constexpr std::size_t kLongestNote = 1 << 20;

}  // namespace detail

// The record of test `k`: its length, then fixed fields, then the note's bytes.
inline std::string encode(std::uint32_t k, const Outcome& o) {
  using detail::put;
  std::string out;
  std::string note = o.verdict.note.substr(0, detail::kLongestNote);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(detail::kHead + note.size()));
  put<std::uint32_t>(out, k);
  for (int byte : {static_cast<int>(o.end), o.ran ? 1 : 0, static_cast<int>(o.verdict.kind),
                   static_cast<int>(o.run.stopped), o.run.peak_at_most ? 1 : 0})
    put<std::uint8_t>(out, static_cast<std::uint8_t>(byte));
  for (int value : {o.run.exit_code, o.run.signal, o.run.start_errno}) put<std::int32_t>(out, value);
  put<double>(out, o.run.cpu_ms);
  put<std::int64_t>(out, o.run.peak_kib);
  return out + note;
}

// The record at the start of `in`: its length, 0 while it is incomplete, or nullopt when it is
// none a worker writes.
inline std::optional<std::size_t> decode(const std::string& in, std::uint32_t& k, Outcome& o) {
  using detail::get;
  if (in.size() < 4) return 0;
  std::size_t at = 0;
  std::size_t size = get<std::uint32_t>(in, at);
  if (size < detail::kHead || size > detail::kHead + detail::kLongestNote) return std::nullopt;
  if (in.size() < size) return 0;
  k = get<std::uint32_t>(in, at);
  std::uint8_t end = get<std::uint8_t>(in, at), ran = get<std::uint8_t>(in, at), kind = get<std::uint8_t>(in, at),
               stopped = get<std::uint8_t>(in, at), at_most = get<std::uint8_t>(in, at);
  if (end > static_cast<int>(Outcome::End::retired) || kind > static_cast<int>(Kind::judge_error) ||
      stopped > static_cast<int>(Stop::memory) || ran > 1 || at_most > 1)
    return std::nullopt;
  o.end = static_cast<Outcome::End>(end);
  o.ran = ran == 1;
  o.verdict.kind = static_cast<Kind>(kind);
  o.run.stopped = static_cast<Stop>(stopped);
  o.run.peak_at_most = at_most == 1;
  o.run.exit_code = get<std::int32_t>(in, at);
  o.run.signal = get<std::int32_t>(in, at);
  o.run.start_errno = get<std::int32_t>(in, at);
  o.run.cpu_ms = get<double>(in, at);
  o.run.peak_kib = static_cast<long>(get<std::int64_t>(in, at));
  o.verdict.note = in.substr(at, size - at);
  return size;
}

// What a worker does, given by the judge: `setup` once, given the folder its scratch folder
// goes in (empty, or why it cannot judge), `judge` for each test handed to it, `finish` at its
// end; all in the worker's own process.
struct Work {
  std::function<std::string(const std::string& room)> setup;
  std::function<Outcome(std::size_t folder, std::size_t test)> judge;
  std::function<void()> finish;
};

namespace detail {

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// The workers alive, for the judge's handler to stop; and the write end of the pipe that wakes
// the judge's wait when a stop signal comes.
inline volatile std::sig_atomic_t worker_pids[kMostJobs] = {};
inline volatile std::sig_atomic_t wake_fd = -1;

// The judge's own: the run stops, and every worker is told at once (a termination sent to the
// judge alone reaches no worker by itself); each then ends its program's tree.
inline void on_stop_signal_forwarded(int sig) {
  int e = errno;
  stop_signal = sig;
  for (int k = 0; k < kMostJobs; ++k)
    if (worker_pids[k] > 0) kill(static_cast<pid_t>(worker_pids[k]), SIGTERM);
  if (wake_fd >= 0) (void)!write(wake_fd, "x", 1);
  errno = e;
}

inline void handle_stop_signals(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

inline bool send_all(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t k = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    at += static_cast<std::size_t>(k);
  }
  return true;
}

// A test handed out: its folder's number and its own.
inline std::string command(std::size_t folder, std::size_t test) {
  std::string out;
  put<std::uint32_t>(out, static_cast<std::uint32_t>(folder));
  put<std::uint32_t>(out, static_cast<std::uint32_t>(test));
  return out;
}

// The worker: tests from `fd` until the judge has no more or a stop signal comes, each
// answered with its record; then its scratch is removed and it ends.
[[noreturn]] inline void serve(int fd, const Work& work, const std::string& room) {
  std::string why = work.setup(room);
  if (!why.empty()) {
    Outcome fatal;
    fatal.end = Outcome::End::fatal;
    fatal.verdict.note = why;
    send_all(fd, encode(0, fatal));
    work.finish();
    _exit(3);
  }
  std::string got;
  while (!stop_signal) {
    char block[8];
    ssize_t k = recv(fd, block, sizeof block - got.size(), 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got.append(block, static_cast<std::size_t>(k));
    if (got.size() < 8) continue;
    std::size_t at = 0;
    std::size_t folder = get<std::uint32_t>(got, at), test = get<std::uint32_t>(got, at);
    got.clear();
    Outcome o = work.judge(folder, test);
    // Cut short by a signal the judge may not have had (one its program sent): named for the judge.
    if (o.end == Outcome::End::cut_short)
      o.verdict.note = std::to_string(stop_signal) + " (" + strsignal(stop_signal) + ")";
    if (!send_all(fd, encode(static_cast<std::uint32_t>(test), o)) || o.end == Outcome::End::retired) break;
  }
  work.finish();
  _exit(0);
}

// The ids of this process's children (it has one thread): from its children file, else from
// every process's parent.
inline std::vector<pid_t> own_children() {
  std::vector<pid_t> found;
  pid_t self = getpid();
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(self), static_cast<int>(self));
  if (judge::detail::children_files()) {
    judge::detail::children_in(path, found);
    return found;
  }
  std::vector<pid_t> all;
  judge::detail::numbered_entries("/proc", all);
  for (pid_t pid : all) {
    judge::detail::Stat st;
    if (judge::detail::stat_of(pid, st) && st.ppid == self) found.push_back(pid);
  }
  return found;
}

}  // namespace detail

class Pool;

// The run's pool in the judge, none in a worker: ended on every way out of the judge.
inline Pool*& active() {
  static Pool* pool = nullptr;
  return pool;
}

// The workers of one run, started once and given the tests of each folder in turn.
class Pool {
 public:
  using Deliver = std::function<void(std::size_t test, const Outcome&)>;
  using Fatal = std::function<void(const std::string&)>;

  // `fatal` ends the run when a worker cannot judge at all; it does not return. A worker that
  // holds a test longer than `hold` (stopped, say) is killed and the test is a judge error.
  Pool(std::size_t workers, std::chrono::milliseconds hold, Work work, Fatal fatal)
      : wanted_(workers), hold_(hold), work_(std::move(work)), fatal_(fatal) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Makes the folder the workers' scratch folders go in, and starts them; false (and errno)
  // when the folder cannot be made.
  bool start() {
    if (!room_.ready()) return false;
    // Orphans of a worker that died come to the judge, which ends them.
    prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wake_read_ = wake[0];
    detail::wake_fd = wake[1];
    detail::handle_stop_signals(detail::on_stop_signal_forwarded);
    for (std::size_t k = 0; k < wanted_; ++k) spawn();
    return true;
  }

  const std::string& room() const { return room_.path(); }

  // Judges tests 0 to n-1 of folder `folder`, handed out in order, and delivers each to
  // `deliver` in that order as soon as those before it are. After a stop signal the workers
  // are ended, the tests begun are delivered (those cut short as such) and true is returned.
  bool run(std::size_t folder, std::size_t n, const Deliver& deliver) {
    done_.assign(n, std::nullopt);
    folder_ = folder;
    next_ = 0;
    std::size_t shown = 0;
    // Those lost in the last folder, idle or where none of its tests was left, replaced.
    for (std::size_t k = workers_.size(); k < std::min(wanted_, n); ++k) spawn();
    while (shown < n && !stop_signal) {
      for (Worker& w : workers_)
        if (w.held < 0 && next_ < n && detail::send_all(w.fd, detail::command(folder, next_))) {
          w.held = static_cast<long>(next_++);
          w.due = std::chrono::steady_clock::now() + hold_;
        }
      // With no worker left (each died without a test), the rest cannot be judged.
      if (workers_.empty())
        for (; next_ < n; ++next_) done_[next_] = lost("no worker was left to judge it");
      wait_for_records(500);
      while (shown < n && done_[shown]) deliver(shown, *done_[shown]), ++shown;
    }
    if (shown == n) return false;
    end_workers();
    Outcome cut;
    cut.end = Outcome::End::cut_short;
    for (; shown < next_; ++shown) deliver(shown, done_[shown] ? *done_[shown] : cut);
    return true;
  }

  // Ends every worker, and what their programs left, and removes the scratch folders: the
  // judge's last step on every way out.
  void end_workers() {
    if (ending_) return;
    ending_ = true;
    for (Worker& w : workers_) {
      kill(w.pid, SIGTERM);
      // One its program stopped takes the termination too, rather than the wait below.
      kill(w.pid, SIGCONT);
      shutdown(w.fd, SHUT_WR);
    }
    // A worker ends its tree within moments of the signal; one that does not is killed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!workers_.empty() && std::chrono::steady_clock::now() < deadline) wait_for_records(100);
    for (Worker& w : workers_) kill(w.pid, SIGKILL);
    while (!workers_.empty()) ended(workers_.back(), "");
    end_strays();
    room_.remove();
    if (wake_read_ >= 0) close(wake_read_);
    wake_read_ = -1;
  }

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;                                // the judge's end of its socket
    long held = -1;                             // the test it judges, -1 between tests
    std::chrono::steady_clock::time_point due;  // when the held test's record is late
    std::string got;                            // bytes of a record not yet whole
    std::size_t slot = 0;                       // its place in the handler's list
  };

  static Outcome lost(const std::string& why) {
    Outcome o;
    o.verdict = {Kind::judge_error, why};
    return o;
  }

  void spawn() {
    // The workers' folder made anew where a program removed it, so that the new worker has one.
    room_.ready();
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    std::size_t slot = 0;
    while (slot < static_cast<std::size_t>(kMostJobs) && detail::worker_pids[slot] > 0) ++slot;
    // Held until the worker has the plain handler and the judge has the worker in its list.
    sigset_t stops, old;
    sigemptyset(&stops);
    for (int sig : detail::kStopSignals) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &old);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t judge_pid = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      close(sv[0]);
      for (const Worker& w : workers_) close(w.fd);
      close(wake_read_);
      close(detail::wake_fd);
      detail::wake_fd = -1;
      for (auto& p : detail::worker_pids) p = 0;
      active() = nullptr;
      detail::handle_stop_signals(on_stop_signal);
      // The judge ended by SIGKILL: the worker ends its program's tree and itself.
      prctl(PR_SET_PDEATHSIG, SIGTERM, 0L, 0L, 0L);
      if (getppid() != judge_pid) stop_signal = SIGTERM;
      sigprocmask(SIG_SETMASK, &old, nullptr);
      prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L);
      detail::serve(sv[1], work_, room_.path());
    }
    close(sv[1]);
    if (pid > 0 && slot < static_cast<std::size_t>(kMostJobs)) {
      detail::worker_pids[slot] = pid;
      Worker w;
      w.pid = pid;
      w.fd = sv[0];
      w.slot = slot;
      workers_.push_back(w);
    } else {
      close(sv[0]);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }

  // Waits up to `ms` for records, a worker's end or a stop signal, and takes them in.
  void wait_for_records(int ms) {
    std::vector<pollfd> fds;
    for (const Worker& w : workers_) fds.push_back({w.fd, POLLIN, 0});
    fds.push_back({wake_read_, POLLIN, 0});
    int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), ms);
    if (ready < 0) return;
    char drain[64];
    while (read(wake_read_, drain, sizeof drain) > 0) {
    }
    // Back to front, since a worker that ended leaves the list.
    for (std::size_t k = workers_.size(); k-- > 0;) {
      Worker& w = workers_[k];
      if (fds[k].revents) {
        char block[65536];
        ssize_t got = recv(w.fd, block, sizeof block, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) {
          w.got.append(block, static_cast<std::size_t>(got));
          std::string why = take_records(w);
          if (!why.empty()) ended(w, why);
          continue;
        }
        ended(w, "");
        continue;
      }
      // Stopped, or stuck: killed with its tree, which SIGKILL ends stopped as well.
      if (w.held >= 0 && !ending_ && std::chrono::steady_clock::now() > w.due) {
        ended(w, "gave no record within " + std::to_string(hold_.count()) + " ms and was killed");
        continue;
      }
      // Gone without its socket closing (a process it started still holds it): ended too.
      siginfo_t info = {};
      if (ready == 0 && waitid(P_PID, static_cast<id_t>(w.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == w.pid)
        ended(w, "");
    }
  }

  // The whole records `w` has sent; empty, or why the worker is to be ended: a record that is
  // none, or a test cut short by a stop signal the judge never got, after which the worker ends.
  std::string take_records(Worker& w) {
    for (;;) {
      std::uint32_t k = 0;
      Outcome o;
      std::optional<std::size_t> size = decode(w.got, k, o);
      if (!size) return "sent a record the judge cannot read";
      if (*size == 0) return "";
      w.got.erase(0, *size);
      if (o.end == Outcome::End::fatal) {
        std::string why = o.verdict.note;
        end_workers();
        fatal_(why);
      }
      if (static_cast<long>(k) != w.held) return "sent a record the judge cannot read";
      if (o.end == Outcome::End::cut_short && !stop_signal) return "was stopped by signal " + o.verdict.note;
      if (o.end == Outcome::End::retired) return o.verdict.note;
      w.held = -1;
      if (o.end == Outcome::End::judged) done_[k] = o;
    }
  }

  // A worker gone: reaped, what its programs left ended, and its test a judge error unless
  // `why` is empty and a stop signal cut it short; while tests are left, another takes its place.
  void ended(Worker& w, const std::string& why) {
    if (!why.empty()) kill(w.pid, SIGKILL);
    detail::worker_pids[w.slot] = 0;
    close(w.fd);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    long held = w.held;
    workers_.erase(workers_.begin() + (&w - workers_.data()));
    end_strays();
    if (held < 0 || stop_signal || ending_) return;
    std::string how = !why.empty()          ? why
                      : WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                                  strsignal(WTERMSIG(status)) + ")"
                                            : "ended with exit status " + std::to_string(WEXITSTATUS(status));
    done_[static_cast<std::size_t>(held)] = lost("the judge's worker judging it " + how);
    if (next_ < done_.size()) spawn();
  }

  // Every child of the judge that is no worker: the processes a dead worker's programs left,
  // handed to the judge as their subreaper. Each is killed and reaped, and what it started
  // then comes to the judge in turn; as in a run's own end, one that cannot be killed is left.
  void end_strays() {
    for (int idle = 0; idle <= 100;) {
      bool any = false, progress = false;
      for (pid_t pid : detail::own_children()) {
        bool worker = false;
        for (const Worker& w : workers_) worker = worker || w.pid == pid;
        if (worker) continue;
        any = true;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) progress = true;
      }
      if (!any) return;
      idle = progress ? 0 : idle + 1;
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }

  std::size_t wanted_;
  std::chrono::milliseconds hold_;
  Work work_;
  Fatal fatal_;
  Scratch room_;
  bool ending_ = false;
  int wake_read_ = -1;
  std::vector<Worker> workers_;
  std::vector<std::optional<Outcome>> done_;
  std::size_t folder_ = 0, next_ = 0;
};

inline void end_all() {
  if (active()) active()->end_workers();
}

}  // namespace judge::jobs
