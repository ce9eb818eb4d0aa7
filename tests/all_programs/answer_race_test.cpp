// Two runs that share an answer file, started together in one directory again and again: the
// two stair programs, the two maniac programs, one program twice. Both must succeed, and the
// file must hold the whole answer of one of them, whether it is replaced or written in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records.h"
#include "runner.h"

namespace {

namespace fs = std::filesystem;

struct Pair {
  std::string first, second, task, instance, first_answer, second_answer;
};

// Each record's partner, both on the first one's instance, which the partner's record gives
// too.
std::vector<Pair> pairs() {
  std::vector<Pair> table;
  for (const records::Record& r : records::tree().records)
    for (const std::string& with : r.race_with)
      for (const records::Record& other : records::tree().records)
        if (other.program == with)
          table.push_back({r.program, with, r.task, r.instance.input, r.instance.answer, other.instance.answer});
  return table;
}

void PrintTo(const Pair& pair, std::ostream* os) { *os << pair.first << "+" << pair.second; }

// Starts the program in `dir`, its standard error into `err`, once the gate's write end is
// closed.
pid_t start(const std::string& program, const fs::path& dir, const fs::path& err, const int gate[2]) {
  std::vector<std::string> words = runner::command(runner::program(program));
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    char byte;
    close(gate[1]);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(dir.c_str()) != 0 || read(gate[0], &byte, 1) < 0) _exit(127);
    close(gate[0]);
    dup2(fd, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

class AnswerRace : public ::testing::TestWithParam<Pair> {};

TEST_P(AnswerRace, BothSucceedAndOneWholeAnswerStays) {
  const Pair& p = GetParam();
  // Emulated and sanitized runs are slow; fewer rounds still meet the runs' windows often.
#ifdef __SANITIZE_ADDRESS__
  const int rounds = 100;
#else
  const int rounds = runner::emulated() ? 40 : 300;
#endif
  // 0644: an old answer that a new file replaces; 0600: one written in place, under a lock;
  // 0: none before each round, so that both runs find the output missing.
  for (mode_t old_mode : {mode_t{0644}, mode_t{0600}, mode_t{0}}) {
    fs::path dir = runner::fresh_directory();
    fs::path out = dir / (p.task + ".out");
    std::ofstream(dir / (p.task + ".in"), std::ios::binary) << p.instance;
    std::ofstream(out, std::ios::binary) << "an old answer, longer than either new one\n";
    chmod(out.c_str(), old_mode);
    fs::path errs = runner::fresh_directory();
    int failures = 0, torn = 0;
    std::string example;
    for (int round = 0; round < rounds; ++round) {
      if (old_mode == 0) fs::remove(out);
      int gate[2];
      ASSERT_EQ(pipe(gate), 0);
      pid_t a = start(p.first, dir, errs / "a", gate);
      pid_t b = start(p.second, dir, errs / "b", gate);
      close(gate[0]);
      close(gate[1]);  // both start at once
      int status_a = 0, status_b = 0;
      waitpid(a, &status_a, 0);
      waitpid(b, &status_b, 0);
      for (auto [status, err] : {std::pair{status_a, errs / "a"}, std::pair{status_b, errs / "b"}}) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !runner::read_file(err.string()).empty()) {
          ++failures;
          example = runner::read_file(err.string());
        }
      }
      std::string held = runner::read_file(out.string());
      if (held != p.first_answer && held != p.second_answer) {
        ++torn;
        example = held;
      }
    }
    EXPECT_EQ(failures, 0) << "old mode " << std::oct << old_mode << ": " << example;
    EXPECT_EQ(torn, 0) << "old mode " << std::oct << old_mode << ": [" << example << "]";
    // Nothing but the two task files is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
    fs::remove_all(dir);
    fs::remove_all(errs);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, AnswerRace, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& param) {
                           return param.param.first + "_" + param.param.second;
                         });

}  // namespace
