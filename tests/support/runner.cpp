// Black-box runner: a run is prepared (the directory laid out as its setup says, one kind per
// part), started (fork, chdir, exec, with a watchdog at the deadline) and collected (the rusage of
// that one child, its streams and files).
#include "runner.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace runner {

#ifndef PROGRAM_DIR
#error "PROGRAM_DIR must name the folder of the built programs"
#endif

// Programs built for another processor run under its emulator, whose words (split at spaces)
// come before the program's path.
#ifndef PROGRAM_EMULATOR
#define PROGRAM_EMULATOR ""
#endif

std::string program(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name; }

bool emulated() { return *PROGRAM_EMULATOR != 0; }

std::vector<std::string> command(const std::string& path) {
  std::vector<std::string> words;
  std::istringstream emulator(PROGRAM_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  words.push_back(path);
  return words;
}

namespace {

// Whether others may pass through the directory and every one above it.
bool open_to_all(const fs::path& dir) {
  for (fs::path p = fs::absolute(dir);; p = p.parent_path()) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (p == p.root_path()) return true;
  }
}

// The temporary folder, or /tmp where that is not open to all (a TMPDIR in a private home);
// empty when neither is.
const std::string& shared_base() {
  static const std::string base = [] {
    std::string tmp = fs::temp_directory_path().string();
    return open_to_all(tmp) ? tmp : open_to_all("/tmp") ? std::string("/tmp") : std::string();
  }();
  return base;
}

bool nobody_runs() { return geteuid() == 0 && !shared_base().empty(); }

}  // namespace

std::string fresh_directory(bool for_nobody) {
  if (for_nobody && shared_base().empty()) throw std::runtime_error("no temporary folder that nobody can reach");
  fs::path base = for_nobody ? fs::path(shared_base()) : fs::temp_directory_path();
  std::string pattern = (base / "blackbox.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::vector<bool> users() {
  if (geteuid() != 0) return {false};
  if (nobody_runs()) return {false, true};
  std::printf("[ note ] not run as nobody too: no temporary folder that nobody can reach\n");
  return {false};
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

int inode_flags(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = -1;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) close(fd);
  return flags;
}

bool set_inode_flags(const std::string& file, int flags) {
  int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

bool add_inode_flags(const std::string& file, int more) {
  int flags = inode_flags(file);
  return flags >= 0 && set_inode_flags(file, flags | more);
}

namespace {

std::string slurp(const fs::path& path) { return read_file(path.string()); }

void spill(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Opens the FIFO for writing once the program has opened it for reading, then writes the
// head and the tail again and again until the program has gone (EPIPE) or `stop` is set;
// or the head and each piece after a pause; with `hold`, then keeps the FIFO open, silent,
// until `stop` is set.
void feed_fifo(const fs::path& fifo, const std::string& head, const std::string& tail,
               const std::vector<std::string>& pieces, bool hold, const bool& stop, std::mutex& mutex) {
  int fd = -1;
  for (;;) {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) break;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stop) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto send = [fd](const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      done += static_cast<std::size_t>(k);
    }
    return true;
  };
  auto stopped = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return stop;
  };
  bool sent = send(head);
  for (std::size_t k = 0; sent && k < pieces.size(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sent = send(pieces[k]);
  }
  if (sent) {
    while (!tail.empty() && send(tail)) {
    }
    while (hold && !stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(fd);
}

// A copy of the program that the user nobody may run, in a folder of the temporary directory
// open to all: the build tree may lie where only its owner can go (a home of mode 0700).
// Made once a process and removed when it ends.
std::string reachable_copy(const std::string& path) {
  static std::map<std::string, std::string> copies;
  static std::string folder;
  if (auto found = copies.find(path); found != copies.end()) return found->second;
  if (folder.empty()) {
    folder = fresh_directory(true);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  fs::path copy = fs::path(folder) / fs::path(path).filename();
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  return copies[path] = copy.string();
}

// Reads the FIFO at `fifo` into `got` until `stop` is set, as a reader that is there before
// the writer comes and stays until it has gone.
void drain_fifo(const fs::path& fifo, std::string& got, const bool& stop, std::mutex& mutex) {
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  for (bool last = false;;) {
    char chunk[4096];
    ssize_t k = read(fd, chunk, sizeof chunk);
    if (k > 0) {
      got.append(chunk, static_cast<std::size_t>(k));
      continue;
    }
    if (last) break;
    {
      std::lock_guard<std::mutex> lock(mutex);
      last = stop;
    }
    if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(fd);
}

// A terminal in raw mode (no echo, no line editing, no translation of line ends): its master
// side, the slave's path in `slave` and a descriptor on it in `held`, kept open until the
// master has been read so that what the program printed is not lost when it goes; -1 when
// none can be had.
int raw_terminal(std::string& slave, int& held) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  slave = ptsname(master);
  int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (fd < 0 || tcgetattr(fd, &mode) != 0) return -1;
  cfmakeraw(&mode);
  if (tcsetattr(fd, TCSANOW, &mode) != 0) return -1;
  held = fd;
  return master;
}

template <class... Kinds>
struct overloaded : Kinds... {
  using Kinds::operator()...;
};
template <class... Kinds>
overloaded(Kinds...) -> overloaded<Kinds...>;

// What the writer of a FIFO input sends (see feed_fifo); nullopt when the input is no FIFO.
struct Feed {
  std::string head, tail;
  std::vector<std::string> pieces;
  bool hold = false;
};

std::optional<Feed> feed_of(const Input& input) {
  if (auto fifo = std::get_if<Fifo>(&input)) return Feed{fifo->head, "", fifo->pieces, false};
  if (auto held = std::get_if<HeldFifo>(&input)) return Feed{held->head, "", {}, true};
  if (auto endless = std::get_if<EndlessFifo>(&input)) return Feed{endless->head, endless->tail, {}, false};
  return std::nullopt;
}

// A descriptor the child puts on 0, 1 or 2: one of ours, or a path it opens with these flags,
// so that between the fork and the exec it only opens.
struct Stream {
  std::string path;
  int flags = O_RDONLY;
  int fd = -1;
};

// One run's state, from the directory laid out to the outcome collected.
struct Run {
  Run(const fs::path& directory, const std::string& task, const Setup& s)
      : setup(s), dir(directory), in(dir / (task + ".in")), out(dir / (task + ".out")), feed(feed_of(s.input)) {}

  const Setup& setup;
  const fs::path dir, in, out, err_file = dir / "stderr", con_file = dir / "stdout", stdin_file = dir / "stdin";
  const std::optional<Feed> feed;
  bool as_nobody = false;
  std::vector<std::string> words;  // the command, then the arguments
  Stream stdin_stream, stdout_stream, stderr_stream;
  bool stdout_is_stdin = false;  // one terminal
  int err_pipe[2] = {-1, -1}, unread_pipe[2] = {-1, -1};
  std::string terminal;  // the slave side's path
  int master = -1, held = -1;

  pid_t pid = -1;
  std::chrono::steady_clock::time_point started, ended;
  std::mutex mutex;
  std::condition_variable finished;
  bool reaped = false;
  std::thread reader, writer, watchdog;
  Outcome result;
};

constexpr uid_t kNobody = 65534;

bool for_nobody(const Place& place) {
  return std::holds_alternative<ForNobody>(place) || std::holds_alternative<ReadOnlyDirectory>(place);
}

void lay_input(const Run& run) {
  if (run.feed) {
    if (mkfifo(run.in.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    return;
  }
  std::visit(overloaded{[&](const std::string& bytes) { spill(run.in, bytes); },
                        [&](const Sparse& sparse) {
                          spill(run.in, sparse.bytes);
                          fs::resize_file(run.in, fs::file_size(run.in) + sparse.hole);
                        },
                        [&](const CopyOf& copy) { fs::copy_file(copy.path, run.in); },
                        [&](const LinkTo& link) { fs::create_symlink(link.target, run.in); }, [](const auto&) {}},
             run.setup.input);
}

void lay_old_answer(const fs::path& out, const OldAnswer& old) {
  spill(out, old.bytes);
  if (chmod(out.c_str(), old.mode) != 0) throw std::runtime_error("chmod failed");
  if (!old.attribute.empty() && setxattr(out.c_str(), old.attribute.c_str(), "x", 1, 0) != 0)
    throw std::runtime_error("cannot set " + old.attribute);
  if (old.flags != 0 && !add_inode_flags(out.string(), old.flags)) throw std::runtime_error("cannot set inode flags");
}

void lay_output(const Run& run) {
  std::visit(overloaded{[](const NoOutput&) {}, [&](const OldAnswer& old) { lay_old_answer(run.out, old); },
                        [&](const OutputDirectory&) { fs::create_directory(run.out); },
                        [&](const OutputDevFull&) { fs::create_symlink("/dev/full", run.out); },
                        [&](const OutputFifo&) {
                          if (mkfifo(run.out.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
                        }},
             run.setup.output);
}

void lay_files(const Run& run) {
  const Files& files = run.setup.files;
  for (const auto& [name, bytes] : files.written) spill(run.dir / name, bytes);
  for (const auto& [name, target] : files.symlinks) fs::create_symlink(target, run.dir / name);
  for (const auto& [name, target] : files.hard_links) fs::create_hard_link(run.dir / target, run.dir / name);
}

// The child's standard input and output as each kind of console has them, and the file, pipe
// or terminal each needs.
struct ConsoleStreams {
  Run& run;
  void operator()(const Captured&) const {}
  void operator()(const StdinBytes& in) const {
    spill(run.stdin_file, in.bytes);
    run.stdin_stream = {run.stdin_file.string()};
  }
  void operator()(const StdinDescriptor& in) const { run.stdin_stream = {"", 0, in.fd}; }
  void operator()(const Terminal&) const {
    run.master = raw_terminal(run.terminal, run.held);
    if (run.master < 0) throw std::runtime_error("no terminal");
    run.stdin_stream = {run.terminal, O_RDWR};
    run.stdout_is_stdin = true;
  }
  void operator()(const StdoutFull&) const { run.stdout_stream = {"/dev/full", O_WRONLY}; }
  void operator()(const StdoutOnFile& file) const { run.stdout_stream = {(run.dir / file.name).string(), O_RDWR}; }
  void operator()(const StdoutUnread&) const {
    if (pipe2(run.unread_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    close(run.unread_pipe[0]);
    run.stdout_stream = {"", 0, run.unread_pipe[1]};
  }
};

// The child's descriptors 0 to 2: /dev/null and files of the directory unless the console
// says otherwise, and standard error on a pipe under a file-size limit.
void choose_streams(Run& run) {
  run.stdin_stream = {"/dev/null"};
  run.stdout_stream = {run.con_file.string(), O_WRONLY | O_CREAT | O_TRUNC};
  run.stderr_stream = {run.err_file.string(), O_WRONLY | O_CREAT | O_TRUNC};
  if (run.setup.limits.file_size > 0) {
    if (pipe2(run.err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    run.stderr_stream = {"", 0, run.err_pipe[1]};
  }
  std::visit(ConsoleStreams{run}, run.setup.console);
}

// Gives the directory and all in it to nobody, or makes it read-only, as the place says; the
// files the child opens are made first, while the directory still takes them.
void settle_place(Run& run) {
  const bool read_only = std::holds_alternative<ReadOnlyDirectory>(run.setup.place);
  run.as_nobody = for_nobody(run.setup.place) && nobody_runs();
  if (read_only || run.as_nobody) {
    spill(run.err_file, "");
    spill(run.con_file, "");
  }
  if (run.as_nobody) {
    for (const auto& entry : fs::directory_iterator(run.dir))
      if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("lchown failed");
    if (chown(run.dir.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
  }
  if (read_only && chmod(run.dir.c_str(), 0555) != 0) throw std::runtime_error("chmod failed");
}

// Everything the child needs is made here, before the fork, so that it only opens and execs.
void prepare(Run& run, const std::string& path) {
  lay_input(run);
  lay_output(run);
  lay_files(run);
  choose_streams(run);
  settle_place(run);
  run.words = command(run.as_nobody ? reachable_copy(path) : path);
  run.words.insert(run.words.end(), run.setup.process.args.begin(), run.setup.process.args.end());
}

int open_stream(const Stream& stream) {
  return stream.fd >= 0 ? stream.fd : open(stream.path.c_str(), stream.flags | O_CLOEXEC, 0644);
}

bool set_limit(int resource, rlim_t most) {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = most;
  return setrlimit(resource, &limit) == 0;
}

// The child: its descriptors, directory, limits, mask and user, then the program. What it
// opens is close-on-exec, so that the program starts with descriptors 0 to 2 alone.
[[noreturn]] void become_program(const Run& run, char* const argv[]) {
  const Process& process = run.setup.process;
  const Limits& limits = run.setup.limits;
  int in = open_stream(run.stdin_stream), err = open_stream(run.stderr_stream);
  int out = run.stdout_is_stdin ? in : open_stream(run.stdout_stream);
  if (err < 0 || out < 0 || in < 0 || chdir(run.dir.c_str()) != 0) _exit(127);
  if (limits.address_space_mib > 0 && !set_limit(RLIMIT_AS, static_cast<rlim_t>(limits.address_space_mib) << 20))
    _exit(127);
  if (limits.file_size > 0 && !set_limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.file_size))) _exit(127);
  if (process.umask >= 0) umask(static_cast<mode_t>(process.umask));
  if (run.as_nobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(127);
  signal(SIGPIPE, SIG_DFL);  // the test process ignores it for the FIFO writer
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd = 0; fd <= 2; ++fd)
    if (process.closed_descriptors >> fd & 1) close(fd);
  execvp(argv[0], argv);
  _exit(127);
}

// The FIFOs' reader and writer, and the watchdog, which kills the program at the deadline so
// that the wait itself can block and the wall time measured is the program's own.
void accompany(Run& run) {
  if (std::holds_alternative<OutputFifo>(run.setup.output))
    run.reader =
        std::thread(drain_fifo, run.out, std::ref(run.result.output_fifo), std::cref(run.reaped), std::ref(run.mutex));
  if (run.feed)
    run.writer = std::thread(feed_fifo, run.in, run.feed->head, run.feed->tail, std::cref(run.feed->pieces),
                             run.feed->hold, std::cref(run.reaped), std::ref(run.mutex));
  run.watchdog = std::thread([&run] {
    std::unique_lock<std::mutex> lock(run.mutex);
    if (!run.finished.wait_for(lock, std::chrono::milliseconds(run.setup.limits.time_ms), [&] { return run.reaped; })) {
      run.result.timed_out = true;
      kill(run.pid, SIGKILL);
    }
  });
}

// Forks the program, closes our ends of its pipes, types on its terminal and starts what
// accompanies the run.
void start(Run& run) {
  std::vector<char*> argv;
  for (std::string& word : run.words) argv.push_back(word.data());
  argv.push_back(nullptr);
  run.started = std::chrono::steady_clock::now();
  run.pid = fork();
  if (run.pid < 0) throw std::runtime_error("fork failed");
  if (run.pid == 0) become_program(run, argv.data());
  for (int fd : {run.err_pipe[1], run.unread_pipe[1]})
    if (fd >= 0) close(fd);
  if (auto terminal = std::get_if<Terminal>(&run.setup.console)) {
    const std::string& typed = terminal->typed;
    if (write(run.master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
      throw std::runtime_error("cannot type on the terminal");
  }
  accompany(run);
}

// Waits for the program and then for the threads, which stop once it is reaped; its status,
// times and peak memory.
void reap(Run& run) {
  int status = 0;
  rusage usage{};
  while (wait4(run.pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.ended = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    run.reaped = true;
  }
  run.finished.notify_one();
  for (std::thread* thread : {&run.watchdog, &run.writer, &run.reader})
    if (thread->joinable()) thread->join();
  Outcome& result = run.result;
  result.wall_ms = std::chrono::duration<double, std::milli>(run.ended - run.started).count();
  result.cpu_ms =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  result.peak_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// All that can be read from a descriptor until its end, which then is closed.
std::string drain(int fd) {
  std::string got;
  char chunk[4096];
  for (ssize_t k; (k = read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(k));
  close(fd);
  return got;
}

// Standard error and output from their files, or from the pipe and the terminal that stood
// in for them: what the program printed on a terminal waits on its master side, and nothing
// more comes once the program has gone.
void collect_streams(Run& run) {
  run.result.err = run.err_pipe[0] >= 0 ? drain(run.err_pipe[0]) : slurp(run.err_file);
  run.result.console = slurp(run.con_file);
  if (run.master >= 0) {
    fcntl(run.master, F_SETFL, fcntl(run.master, F_GETFL) | O_NONBLOCK);
    run.result.console = drain(run.master);
    close(run.held);
  }
}

// The output path's type, mode, flags and attribute, its bytes where it is a file of the
// program's, and the files to read back.
void collect_files(Run& run) {
  Outcome& result = run.result;
  struct stat out_st;
  if (lstat(run.out.c_str(), &out_st) == 0) result.out_mode = out_st.st_mode;
  const OldAnswer* old = std::get_if<OldAnswer>(&run.setup.output);
  if (S_ISREG(result.out_mode)) {
    result.out_flags = inode_flags(run.out.string());
    result.out_attribute =
        old && !old->attribute.empty() && getxattr(run.out.c_str(), old->attribute.c_str(), nullptr, 0) >= 0;
  }
  const bool program_made = std::holds_alternative<NoOutput>(run.setup.output) || old;
  if (program_made && fs::is_regular_file(run.out)) result.out = slurp(run.out);
  for (const std::string& name : run.setup.files.read_back)
    result.read_back.push_back(fs::is_regular_file(run.dir / name) ? std::optional<std::string>(slurp(run.dir / name))
                                                                   : std::nullopt);
}

Outcome collect(Run& run) {
  reap(run);
  if (std::holds_alternative<ReadOnlyDirectory>(run.setup.place) && chmod(run.dir.c_str(), 0700) != 0)
    throw std::runtime_error("chmod failed");
  collect_streams(run);
  collect_files(run);
  return std::move(run.result);
}

Outcome run_in(const fs::path& dir, const std::string& path, const std::string& task, const Setup& setup) {
  Run run(dir, task, setup);
  prepare(run, path);
  start(run);
  return collect(run);
}

}  // namespace

Outcome run(const std::string& path, const std::string& task, const Setup& setup) {
  static const bool pipes_quiet = signal(SIGPIPE, SIG_IGN) != SIG_ERR;  // a closed FIFO is EPIPE
  (void)pipes_quiet;
  fs::path dir = fresh_directory(for_nobody(setup.place) && nobody_runs());
  try {
    Outcome outcome = run_in(dir, path, task, setup);
    fs::remove_all(dir);
    return outcome;
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    throw;
  }
}

}  // namespace runner
