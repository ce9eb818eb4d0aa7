// What the judge's suites share: a folder of test files, a program as the judge can start it
// (under emulation through a script), generous limits, the judge's run, a test's row, and the
// judge started in the background for a test to signal.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runner.h"

namespace judge_fixture {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

// A fresh folder holding `files`, removed with the object.
struct Folder {
  std::string path = runner::fresh_directory();
  explicit Folder(const Files& files = {}) {
    for (const auto& [name, bytes] : files) std::ofstream(path + "/" + name, std::ios::binary) << bytes;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The built program `name` as the judge can start it: itself, or under emulation a script of
// the same name that hands it to the emulator (the judge's own exec cannot load it).
inline std::string startable(const std::string& name, const Folder& scripts) {
  if (!runner::emulated()) return runner::program(name);
  std::string script = scripts.path + "/" + name, line = "#!/bin/sh\nexec";
  for (const std::string& word : runner::command(runner::program(name))) line += " '" + word + "'";
  std::ofstream(script) << line << " \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Time limits where the subject should finish: generous, more so under emulation.
inline std::string roomy() { return runner::emulated() ? "--time-limit=30000" : "--time-limit=5000"; }

inline runner::Outcome judge(const std::vector<std::string>& args) {
  runner::Setup setup;
  setup.process.args = args;
  setup.limits.time_ms = runner::emulated() ? 600000 : 120000;
  return runner::run(runner::program("judge"), "unused", setup);
}

// The row of test `name` in the judge's output; empty when there is none.
inline std::string row(const std::string& console, const std::string& name) {
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + "  ", 0) == 0) return line;
  return "";
}

// The judge started in the background with `args`, for a test to signal while a program runs:
// its standard output on the file `console` (/dev/null when empty), its standard error there
// too with `quiet`, and TMPDIR `tmpdir` where one is given. Its process id.
inline pid_t start_judge(const std::vector<std::string>& args, const std::string& console = "",
                         const std::string& tmpdir = "", bool quiet = false) {
  std::vector<std::string> words = runner::command(runner::program("judge"));
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
    int out = console.empty() ? open("/dev/null", O_WRONLY) : open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    if (quiet) dup2(out, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Whether python3 is there to parse the judge's reports.
inline bool have_python() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

// What `python3 script document` prints, the document written to a file first; the exit
// status follows a line "status N".
inline std::string python(const std::string& script, const std::string& document) {
  Folder work(Files{{"check.py", script}, {"doc", document}});
  std::string command = "python3 '" + work.path + "/check.py' '" + work.path + "/doc' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char block[4096];
    for (std::size_t k; (k = std::fread(block, 1, sizeof block, p)) > 0;) out.append(block, k);
    int status = pclose(p);
    out += "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
  }
  return out;
}

}  // namespace judge_fixture
