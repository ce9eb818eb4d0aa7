// judge --sandbox, black-box: under bubblewrap a program reaches no socket the test listens on
// and writes nowhere but its test's folder, a verdict still comes out with nothing left
// running, and where bwrap is missing or cannot make its sandbox the option is refused in one
// line before any test. Rows that need bwrap are skipped, with the reason, where it cannot run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "judge_fixture.h"
#include "runner.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace judge_fixture;

// An environment variable of this process, which the judge inherits, set for a scope.
struct Setting {
  std::string name;
  std::optional<std::string> old;
  Setting(std::string variable, const std::string& value) : name(std::move(variable)) {
    if (const char* was = std::getenv(name.c_str())) old = was;
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~Setting() { old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str()); }
};

// A command's path as PATH finds it; empty when it is not there.
std::string in_path(const std::string& name) {
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
  return "";
}

// Why the sandbox cannot be tried here, empty when it can: bwrap missing, or bwrap refusing the
// judge's options around a command that does nothing (its first line then). Found out by the test
// itself, so that a judge that refuses where bwrap works fails these rows instead of skipping them.
std::string unavailable() {
  std::string bwrap = in_path("bwrap");
  if (bwrap.empty()) return "bwrap is not in PATH (Debian's package bubblewrap)";
  std::vector<std::string> words = {bwrap, "--unshare-all", "--die-with-parent", "--new-session", "--cap-drop", "ALL"};
  words.insert(words.end(), {"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--", "/bin/sh", "-c", ":"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Folder said;
  std::string file = said.path + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::string err = runner::read_file(file);
  return "bwrap cannot make its sandbox here: " + err.substr(0, err.find('\n'));
}

// The processes whose command line holds `marker`, as /proc shows them. Their working directory
// would not do: the sandbox's view of a folder removed after its test is not the host's.
int processes_with(const std::string& marker) {
  int found = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec))
    if (runner::read_file((entry.path() / "cmdline").string()).find(marker) != std::string::npos) ++found;
  return found;
}

// The judge on one test, t, on standard input and output: its row, and the run.
std::string judged(const std::vector<std::string>& options, const std::string& input, const std::string& answer,
                   const std::string& script, runner::Outcome& o) {
  Folder tests({{"t.in", input}, {"t.ans", answer}});
  std::vector<std::string> args = options;
  for (const std::string& word :
       {std::string("--stdio"), tests.path, std::string("--"), std::string("bash"), std::string("-c"), script})
    args.push_back(word);
  o = judge(args);
  return row(o.console, "t");
}

// The program connects to a socket the test listens on, on the loopback (the connection is made
// in its backlog, never taken), without the sandbox and then within it.
TEST(Sandbox, TheNetworkIsOutOfReach) {
  std::string why = unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port)) + "\n";
  const char kConnect[] = "read port; if exec 3<>/dev/tcp/127.0.0.1/$port; then echo connected; else echo refused; fi";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {{{}, "connected\n"},
                                                                               {{"--sandbox"}, "refused\n"}};
  for (const auto& [options, answer] : cases) {
    runner::Outcome o;
    std::string line = judged(options, port, answer, kConnect, o);
    EXPECT_EQ(o.exit_code, 0) << answer << o.console << o.err;
    EXPECT_NE(line.find("  accepted "), std::string::npos) << answer << o.console << o.err;
  }
  close(listener);
}

// Outside its folder, even as root and after trying to make the system writable again, the
// program's write fails and leaves nothing; in its folder, and in TMPDIR, it works.
TEST(Sandbox, OnlyTheTestsFolderIsWritable) {
  std::string why = unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  Folder outside;
  const char kWrite[] =
      "read dir; mount -o remount,bind,rw / 2>/dev/null; "
      "if echo x > \"$dir/f\"; then echo written; else echo refused; fi; "
      "echo own > own && cat own && echo tmp > \"$TMPDIR/t\" && test -f t && echo tmp";
  runner::Outcome o;
  std::string line = judged({"--sandbox"}, outside.path + "\n", "refused\nown\ntmp\n", kWrite, o);
  EXPECT_EQ(o.exit_code, 0) << o.console << o.err;
  EXPECT_NE(line.find("  accepted "), std::string::npos) << o.console << o.err;
  EXPECT_TRUE(fs::is_empty(outside.path)) << "a file was written outside the test's folder";
}

// A program that spins is stopped as over its limit, and the program within the sandbox (which
// leaves the judge's process group) is ended with it, well before the kernel's CPU limit would.
TEST(Sandbox, AVerdictStillComesOutAndNothingIsLeftRunning) {
  std::string why = unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  Folder tmp;
  Setting tmpdir("TMPDIR", tmp.path);
  std::string spin = "while :; do :; done # " + tmp.path;
  runner::Outcome o;
  std::string line = judged({"--sandbox", "--time-limit=300"}, "1\n", "1\n", spin, o);
  EXPECT_EQ(o.exit_code, 1) << o.console << o.err;
  EXPECT_NE(line.find("  time limit exceeded "), std::string::npos) << o.console << o.err;
  for (int waited = 0; processes_with(spin) > 0 && waited < 20; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(processes_with(spin), 0) << "the program outlived its test";
  EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch directory was left";
}

// The judge's controlling terminal is a pseudo-terminal of the test's, and the program opens no
// terminal: one that it could type into would have the user's shell run its words afterwards.
TEST(Sandbox, TheJudgesTerminalIsOutOfReach) {
  std::string why = unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_TRUE(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
  std::string terminal = ptsname(master);
  Folder tests({{"t.in", "1\n"}, {"t.ans", "none\n"}});
  std::vector<std::string> words = runner::command(runner::program("judge"));
  for (const char* word :
       {"--sandbox", "--stdio", "TESTS", "--", "bash", "-c", "if : 3<>/dev/tty; then echo tty; else echo none; fi"})
    words.push_back(word == std::string("TESTS") ? tests.path : word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // A session's leader that opens a terminal makes it its controlling one.
    int fd = setsid() < 0 ? -1 : open(terminal.c_str(), O_RDWR);
    if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The judge's few lines fit in the terminal's buffer; they are read after it has ended.
  int status = 0;
  waitpid(pid, &status, 0);
  std::string console;
  char block[4096];
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t k; (k = read(master, block, sizeof block)) > 0;) console.append(block, static_cast<std::size_t>(k));
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << console;
}

// With bwrap not in PATH, or a bwrap that cannot make its namespaces, --sandbox is refused in one
// line naming the package or showing bwrap's own words, with exit status 3, before any test.
TEST(Sandbox, RefusedInOneLineWhereBwrapCannotRun) {
  Folder lacking, failing, tests({{"t.in", "1\n"}, {"t.ans", "1\n"}});
  std::string fake = failing.path + "/bwrap";
  std::ofstream(fake) << "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n";
  fs::permissions(fake, fs::perms::owner_all);
  // Under emulation the judge is started through its emulator, which PATH must still find.
  std::string emulator = runner::command("judge").front();
  if (runner::emulated() && emulator.find('/') == std::string::npos)
    for (const Folder* f : {&lacking, &failing}) fs::create_symlink(in_path(emulator), f->path + "/" + emulator);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {lacking.path, "judge: --sandbox: bwrap is not in PATH (Debian's package bubblewrap provides it)\n"},
      {failing.path,
       "judge: --sandbox: bwrap cannot make its sandbox here: bwrap: No permissions to create a new namespace\n"}};
  for (const auto& [path, message] : cases) {
    Setting search("PATH", path);
    runner::Outcome o = judge({"--sandbox", "--stdio", tests.path, "--", "/bin/sh", "-c", "echo 1"});
    EXPECT_EQ(o.exit_code, 3) << o.console << o.err;
    EXPECT_EQ(o.err, message);
    EXPECT_EQ(o.console, "");
  }
  runner::Outcome help = judge({"--help"});
  EXPECT_NE(help.console.find("\n  --sandbox  "), std::string::npos) << help.console;
}

}  // namespace
