// Black-box runner: fork, chdir into a fresh directory, exec; the parent waits with a deadline
// and collects the rusage of that one child. Checked by being used in every suite.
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

}  // namespace

namespace {
Outcome run_in(const fs::path& dir, const std::string& path, const std::string& task, const Setup& setup);
}  // namespace

Outcome run(const std::string& path, const std::string& task, const Setup& setup) {
  static const bool pipes_quiet = signal(SIGPIPE, SIG_IGN) != SIG_ERR;  // a closed FIFO is EPIPE
  (void)pipes_quiet;
  if (!setup.directory.empty()) return run_in(setup.directory, path, task, setup);
  fs::path dir = fresh_directory((setup.read_only_directory || setup.as_nobody) && nobody_runs());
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

namespace {

Outcome run_in(const fs::path& dir, const std::string& path, const std::string& task, const Setup& setup) {
  fs::path out_path = dir / (task + ".out");
  fs::path in_path = dir / (task + ".in");
  const bool fifo = setup.endless_tail || setup.hold_open || !setup.pieces.empty();
  if (fifo) {
    if (mkfifo(in_path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  } else if (setup.input) {
    spill(in_path, *setup.input);
  }
  if (!setup.input_copy_of.empty()) fs::copy_file(setup.input_copy_of, in_path);
  if (!setup.input_link_to.empty()) fs::create_symlink(setup.input_link_to, in_path);
  if (setup.sparse_tail > 0) fs::resize_file(in_path, fs::file_size(in_path) + setup.sparse_tail);
  if (setup.old_output) {
    spill(out_path, *setup.old_output);
    if (chmod(out_path.c_str(), setup.old_output_mode) != 0) throw std::runtime_error("chmod failed");
    if (!setup.old_output_attribute.empty() &&
        setxattr(out_path.c_str(), setup.old_output_attribute.c_str(), "x", 1, 0) != 0)
      throw std::runtime_error("cannot set " + setup.old_output_attribute);
    if (setup.old_output_flags != 0 && !add_inode_flags(out_path.string(), setup.old_output_flags))
      throw std::runtime_error("cannot set inode flags");
  }
  for (const auto& [name, bytes] : setup.files) spill(dir / name, bytes);
  std::string console_in = (dir / "stdin").string();
  if (setup.console_input) spill(console_in, *setup.console_input);
  if (setup.output == OutputSlot::directory) fs::create_directory(out_path);
  if (setup.output == OutputSlot::dev_full) fs::create_symlink("/dev/full", out_path);
  if (setup.output_is_fifo && mkfifo(out_path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  for (const auto& [name, target] : setup.symlinks) fs::create_symlink(target, dir / name);
  for (const auto& [name, target] : setup.hard_links) fs::create_hard_link(dir / target, dir / name);
  std::string err_path = (dir / "stderr").string(), con_path = (dir / "stdout").string();
  const bool as_nobody = (setup.read_only_directory || setup.as_nobody) && nobody_runs();
  constexpr uid_t kNobody = 65534;
  if (setup.read_only_directory || as_nobody) {
    // The files the child opens are made first, while the directory still takes them.
    spill(err_path, "");
    spill(con_path, "");
  }
  if (as_nobody) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("lchown failed");
    if (chown(dir.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
  }
  if (setup.read_only_directory && chmod(dir.c_str(), 0555) != 0) throw std::runtime_error("chmod failed");

  // Everything the child needs is made before the fork, so that it only opens and execs.
  std::vector<std::string> words = command(as_nobody ? reachable_copy(path) : path);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  for (const std::string& arg : setup.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string console_file = (dir / setup.console_file).string();
  int err_pipe[2] = {-1, -1};
  if (setup.file_size_limit > 0 && pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string terminal;
  int held = -1;
  int master = setup.console_terminal ? raw_terminal(terminal, held) : -1;
  if (setup.console_terminal && master < 0) throw std::runtime_error("no terminal");

  auto started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Close-on-exec, so that the program starts with descriptors 0 to 2 alone.
    int err = err_pipe[1] >= 0 ? err_pipe[1] : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int con = setup.console_full            ? open("/dev/full", O_WRONLY | O_CLOEXEC)
              : !setup.console_file.empty() ? open(console_file.c_str(), O_RDWR | O_CLOEXEC)
                                            : open(con_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int unread[2];
    if (setup.console_broken) {
      if (pipe2(unread, O_CLOEXEC) != 0) _exit(127);
      close(unread[0]);
      con = unread[1];
    }
    int nul = open(setup.console_input ? console_in.c_str() : "/dev/null", O_RDONLY | O_CLOEXEC);
    if (master >= 0) con = nul = open(terminal.c_str(), O_RDWR | O_CLOEXEC);
    if (setup.console_input_fd >= 0) nul = setup.console_input_fd;
    if (err < 0 || con < 0 || nul < 0 || chdir(dir.c_str()) != 0) _exit(127);
    if (setup.address_space_mib > 0) {
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(setup.address_space_mib) << 20;
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (setup.file_size_limit > 0) {
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(setup.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (setup.umask >= 0) umask(static_cast<mode_t>(setup.umask));
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(127);
    signal(SIGPIPE, SIG_DFL);  // the test process ignores it for the FIFO writer
    dup2(nul, 0);
    dup2(con, 1);
    dup2(err, 2);
    for (int fd = 0; fd <= 2; ++fd)
      if (setup.closed_descriptors >> fd & 1) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
  }

  // A watchdog kills the child at the deadline, so that the wait itself can block and the
  // wall time measured is the child's own.
  Outcome result;
  std::mutex mutex;
  std::condition_variable finished;
  bool reaped = false;
  if (err_pipe[1] >= 0) close(err_pipe[1]);
  if (master >= 0 && setup.console_input) {
    const std::string& typed = *setup.console_input;
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
      throw std::runtime_error("cannot type on the terminal");
  }
  std::thread reader;
  if (setup.output_is_fifo)
    reader = std::thread(drain_fifo, out_path, std::ref(result.output_fifo), std::cref(reaped), std::ref(mutex));
  std::thread writer;
  if (fifo)
    writer = std::thread(feed_fifo, in_path, setup.input.value_or(""), setup.endless_tail.value_or(""),
                         std::cref(setup.pieces), setup.hold_open, std::cref(reaped), std::ref(mutex));
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, std::chrono::milliseconds(setup.time_limit_ms), [&] { return reaped; })) {
      result.timed_out = true;
      kill(pid, SIGKILL);
    }
  });
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  auto ended = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex);
    reaped = true;
  }
  finished.notify_one();
  watchdog.join();
  if (writer.joinable()) writer.join();
  if (reader.joinable()) reader.join();
  result.wall_ms = std::chrono::duration<double, std::milli>(ended - started).count();
  result.cpu_ms =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  result.peak_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);

  if (setup.read_only_directory && chmod(dir.c_str(), 0700) != 0) throw std::runtime_error("chmod failed");
  struct stat out_st;
  if (lstat(out_path.c_str(), &out_st) == 0) result.out_mode = out_st.st_mode;
  if (S_ISREG(result.out_mode)) {
    result.out_flags = inode_flags(out_path.string());
    result.out_attribute = !setup.old_output_attribute.empty() &&
                           getxattr(out_path.c_str(), setup.old_output_attribute.c_str(), nullptr, 0) >= 0;
  }
  result.err = slurp(dir / "stderr");
  result.console = slurp(dir / "stdout");
  if (err_pipe[0] >= 0) {
    result.err.clear();
    char chunk[4096];
    for (ssize_t k; (k = read(err_pipe[0], chunk, sizeof chunk)) > 0;)
      result.err.append(chunk, static_cast<std::size_t>(k));
    close(err_pipe[0]);
  }
  if (master >= 0) {
    // What the program printed waits on the master side; nothing more comes once it has gone.
    result.console.clear();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char chunk[4096];
    for (ssize_t k; (k = read(master, chunk, sizeof chunk)) > 0;)
      result.console.append(chunk, static_cast<std::size_t>(k));
    close(master);
    close(held);
  }
  if (setup.output == OutputSlot::none && fs::is_regular_file(out_path)) result.out = slurp(out_path);
  for (const std::string& name : setup.read_back)
    result.read_back.push_back(fs::is_regular_file(dir / name) ? std::optional<std::string>(slurp(dir / name))
                                                               : std::nullopt);
  return result;
}

}  // namespace

}  // namespace runner
