// judge --sandbox: the bubblewrap (bwrap) command line that runs a test's program with no
// network, the system read-only and only the test's folder writable, and the probe that tries
// it once before any test, so that a machine where bwrap cannot work is refused at the start.
// Paths go to bwrap as arguments, never through a shell; checked by tests/judge/judge_sandbox_test.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "folder.h"

extern char** environ;

namespace judge::sandbox {

// bwrap's options around a program that runs in `dir`, an absolute path. Every namespace bwrap
// can make is the program's own: a network of a lone loopback, no other process in sight. A
// session of its own leaves it no terminal to type into, and no capability even as root, who
// could otherwise remount the system writable. The system is read-only, /dev and /proc are
// bwrap's own, `dir` is writable, the working directory and TMPDIR. The program dies with
// bwrap, which is the judge's child and ended with its process group.
inline std::vector<std::string> options(const std::string& dir) {
  std::vector<std::string> words = {"--unshare-all", "--die-with-parent", "--new-session", "--cap-drop", "ALL"};
  words.insert(words.end(), {"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"});
  words.insert(words.end(), {"--bind", dir, dir, "--chdir", dir, "--setenv", "TMPDIR", dir, "--"});
  return words;
}

// The words that run `command` (an absolute path, then its arguments) under `bwrap` in `dir`;
// `dir` is made absolute here, since bwrap starts in it.
inline std::vector<std::string> wrap(const std::string& bwrap, const std::string& dir,
                                     const std::vector<std::string>& command) {
  std::error_code ec;
  std::filesystem::path whole = std::filesystem::absolute(dir, ec);
  std::vector<std::string> words = options(ec ? dir : whole.string());
  words.insert(words.begin(), bwrap);
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

// bwrap's path from PATH; empty when it is not there.
inline std::string find_bwrap() {
  std::string path = in_path("bwrap");
  if (path.empty() || access(path.c_str(), X_OK) != 0) return "";
  std::error_code ec;
  std::filesystem::path whole = std::filesystem::absolute(path, ec);
  return ec ? path : whole.string();
}

// Empty when `bwrap` makes the sandbox here, tried with every test's options on the temporary
// folder, where the tests' folders are made, around bwrap's own --version; else bwrap's first
// line of complaint, or how it ended.
inline std::string probe(const std::string& bwrap) {
  const char* tmp = std::getenv("TMPDIR");
  std::vector<std::string> words = wrap(bwrap, tmp && *tmp ? tmp : "/tmp", {bwrap, "--version"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int said[2];
  if (pipe2(said, O_CLOEXEC) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, said[1], 1);
  posix_spawn_file_actions_adddup2(&actions, said[1], 2);
  pid_t pid;
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(said[1]);
  std::string text;
  char block[4096];
  // Read to its end, so that bwrap never waits on a full pipe; what comes past 64 KiB is dropped.
  for (ssize_t k; error == 0;) {
    if ((k = read(said[0], block, sizeof block)) < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    if (text.size() < 65536) text.append(block, static_cast<std::size_t>(k));
  }
  close(said[0]);
  if (error != 0) return bwrap + ": " + std::strerror(error);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
  return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                           : "signal " + std::to_string(WTERMSIG(status));
}

// Why --sandbox cannot be had here, a line; empty when it can, with `bwrap` its path.
inline std::string refusal(std::string& bwrap) {
  bwrap = find_bwrap();
  if (bwrap.empty()) return "bwrap is not in PATH (Debian's package bubblewrap provides it)";
  std::string why = probe(bwrap);
  return why.empty() ? "" : "bwrap cannot make its sandbox here: " + why;
}

}  // namespace judge::sandbox
