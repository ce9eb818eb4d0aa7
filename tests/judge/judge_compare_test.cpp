// The judge's comparison and its copies of a test's files, in process: the streamed comparison
// against one from its definition on whole texts, through blocks of 1 to 7 bytes and of 64 KiB,
// numbers within a tolerance, a failed read, a 3 GiB sparse answer in little memory, and copies
// that keep a file's holes and what it held, refusing what is no regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "../../judge/compare.h"
#include "../../judge/folder.h"
#include "judge_fixture.h"
#include "runner.h"

namespace {

using judge::Comparison;
using judge_fixture::Folder;
using Tolerance = std::optional<double>;

// The comparison from its definition, on the whole texts in memory.
struct Token {
  std::string text;
  long long line;
};

std::vector<Token> split(const std::string& s) {
  const std::string blanks = " \t\n\r\v\f";
  std::vector<Token> tokens;
  long long line = 1;
  for (std::size_t i = 0; i < s.size();) {
    if (blanks.find(s[i]) != std::string::npos) {
      line += s[i++] == '\n';
      continue;
    }
    std::size_t from = i;
    while (i < s.size() && blanks.find(s[i]) == std::string::npos) ++i;
    tokens.push_back({s.substr(from, i - from), line});
  }
  return tokens;
}

std::string as_shown(const std::string& t) {
  std::string s = "'";
  for (std::size_t i = 0; i < t.size() && i < 24; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(t[i]));
    s += t[i] >= 0x20 && t[i] <= 0x7e ? std::string(1, t[i]) : hex;
  }
  return s + (t.size() > 24 ? "...'" : "'");
}

std::optional<double> value(const std::string& t) {
  static const std::regex plain("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
  if (t.size() > 1000 || !std::regex_match(t, plain)) return std::nullopt;
  double v = std::strtod(t.c_str(), nullptr);
  if (std::isinf(v)) return std::nullopt;
  return v;
}

Comparison by_definition(const std::string& got, const std::string& want, Tolerance tol) {
  Comparison c;
  c.same_bytes = got == want;
  std::vector<Token> a = split(got), b = split(want);
  for (std::size_t k = 0;; ++k) {
    std::string place = "token " + std::to_string(k + 1);
    if (k == a.size() && k == b.size()) break;
    if (k == a.size()) {
      c.difference = "the answer ends before " + place + ", expected " + as_shown(b[k].text);
      c.within_tolerance = false;
      return c;
    }
    place += " (line " + std::to_string(a[k].line) + ") is " + as_shown(a[k].text);
    if (k == b.size()) {
      c.difference = place + ", expected the end of the answer";
      c.within_tolerance = false;
      return c;
    }
    if (a[k].text == b[k].text) continue;
    std::optional<double> x = value(a[k].text), y = value(b[k].text);
    if (tol && x && y) {
      volatile double diff = std::fabs(*x - *y), room = *tol * std::fabs(*y);
      if (diff <= *tol || diff <= room) {
        c.within_tolerance = true;
        continue;
      }
    }
    c.difference = place + ", expected " + as_shown(b[k].text);
    c.within_tolerance = false;
    return c;
  }
  c.same_tokens = true;
  return c;
}

std::string fields(const Comparison& c) {
  return std::string(c.same_bytes ? "same bytes, " : "") + (c.same_tokens ? "same tokens, " : "") +
         (c.within_tolerance ? "within, " : "") + "errno " + std::to_string(c.answer_errno) + "/" +
         std::to_string(c.expected_errno) + ": " + c.difference;
}

// Texts from a tiny alphabet: numbers near each other, words of digits, signs, points, e and
// x, bytes that are not printable, a few long enough to be cut, every blank.
struct Texts {
  std::mt19937 rng{20240611};
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  std::string number() {
    static const char* const signs[] = {"", "", "-", "+"};
    std::string s = signs[below(4)];
    if (below(5)) s += std::to_string(below(3));
    if (below(2)) {
      s += '.';
      for (int n = below(3); n > 0; --n) s += static_cast<char>('0' + below(10));
    }
    if (below(4) == 0) s += std::string(below(2) ? "e" : "E") + (below(2) ? "-" : "") + std::to_string(below(2));
    return s;
  }
  std::string word() {
    static const std::string alphabet("0123456789.-+eEx\x01\x80\0", 19);
    std::string s;
    for (int n = below(8) ? 1 + below(4) : 23 + below(4); n > 0; --n) s += alphabet[below(alphabet.size())];
    return s;
  }
  std::string token() { return below(3) ? number() : word(); }
  // A number's neighbour: its last digit one off, or a zero more at its end.
  std::string near(std::string t) {
    if (t.empty() || t.back() < '0' || t.back() > '9') return t;
    if (below(2)) return t + "0";
    t.back() = t.back() == '9' ? '8' : static_cast<char>(t.back() + 1);
    return t;
  }
  std::string blanks(int least) {
    std::string s;
    for (int n = least + below(3); n > 0; --n) s += " \t\n\r\v\f"[below(6)];
    return s;
  }
  std::string joined(const std::vector<std::string>& tokens) {
    std::string s = blanks(0);
    for (const std::string& t : tokens) s += t + blanks(1);
    return below(3) ? s : s.substr(0, s.find_last_not_of(" \t\n\r\v\f") + 1);
  }
};

TEST(JudgeCompare, StreamedAsTheDefinitionReadsWholeTexts) {
  Texts r;
  const Tolerance tolerances[] = {std::nullopt, 0.0, 0.25, 0.5, 1.0, 1e-9};
  const std::size_t blocks[] = {1, 2, 3, 4, 5, 6, 7, judge::kCompareBlock};
  int wrong = 0;
  for (int pair = 0; pair < 6000 && wrong < 5; ++pair) {
    std::vector<std::string> want(r.below(6));
    for (std::string& t : want) t = r.token();
    std::vector<std::string> got = want;
    switch (r.below(6)) {
      case 0:
        if (!got.empty()) got[r.below(got.size())] = r.token();
        break;
      case 1:
        if (!got.empty()) got.pop_back();
        break;
      case 2:
        got.push_back(r.token());
        break;
      case 3:
        for (std::string& t : got)
          if (r.below(2)) t = r.number();
        break;
      case 4:
        for (std::string& t : got)
          if (r.below(2)) t = r.near(t);
        break;
    }
    std::string want_text = r.joined(want), got_text = r.below(4) || got != want ? r.joined(got) : want_text;
    Tolerance tol = tolerances[r.below(6)];
    Comparison expected = by_definition(got_text, want_text, tol);
    for (std::size_t block : blocks) {
      Comparison c = judge::compare(got_text, want_text, tol, block);
      if (fields(c) == fields(expected)) continue;
      ++wrong;
      ADD_FAILURE() << judge::detail::shown(got_text, 200) << " against " << judge::detail::shown(want_text, 200)
                    << ", tolerance " << (tol ? std::to_string(*tol) : "none") << ", block " << block << ":\n  "
                    << fields(c) << "\nnot\n  " << fields(expected);
      break;
    }
  }
}

struct Within {
  std::string got, want;
  Tolerance tol;
  std::string difference;  // empty: the tokens match
};

TEST(JudgeCompare, NumbersMatchWithinTheToleranceAndNothingElse) {
  const std::string digits(998, '0');
  const std::vector<Within> rows = {
      {"1.05\n", "1\n", 0.1, ""},
      {"1.11\n", "1\n", 0.1, "token 1 (line 1) is '1.11', expected '1'"},
      {"-1.25 1.0 +.5 5. 1e+1", "-1 1 0.5 5 10", 0.25, ""},
      {"0.05", "0", 0.1, ""},
      // Relative to the expected number, never to the answer's.
      {"1000", "1111", 0.1, ""},
      {"1111", "1000", 0.1, "token 1 (line 1) is '1111', expected '1000'"},
      {"x 1.05\ny 2", "x 1\ny 2.01", 0.1, ""},
      {"x 1.05\nz", "x 1\ny", 0.1, "token 3 (line 2) is 'z', expected 'y'"},
      {"1.0", "1", std::nullopt, "token 1 (line 1) is '1.0', expected '1'"},
      {"0x10", "16", 100.0, "token 1 (line 1) is '0x10', expected '16'"},
      {"1e", "1", 1.0, "token 1 (line 1) is '1e', expected '1'"},
      {"1e400", "1e308", 2.0, "token 1 (line 1) is '1e400', expected '1e308'"},
      {"1." + digits, "1", 0.0, ""},
      {"1." + digits + "0", "1", 0.0, "token 1 (line 1) is '1.0000000000000000000000...', expected '1'"},
  };
  for (const Within& w : rows)
    for (std::size_t block : {std::size_t(1), judge::kCompareBlock}) {
      Comparison c = judge::compare(w.got, w.want, w.tol, block);
      std::string what = w.got.substr(0, 40) + " against " + w.want + ", block " + std::to_string(block);
      EXPECT_EQ(c.same_tokens, w.difference.empty()) << what;
      EXPECT_EQ(c.within_tolerance, w.difference.empty()) << what;
      EXPECT_FALSE(c.same_bytes) << what;
      EXPECT_EQ(c.difference, w.difference) << what;
    }
}

TEST(JudgeCompare, AFailedReadIsReportedWithItsErrno) {
  Folder f(judge_fixture::Files{{"t.ans", "1\n"}});
  int file = open((f.path + "/t.ans").c_str(), O_RDONLY | O_CLOEXEC), folder = open(f.path.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ASSERT_GE(folder, 0);
  Comparison c = judge::compare_fds(folder, file);
  EXPECT_EQ(c.answer_errno, EISDIR) << fields(c);
  EXPECT_EQ(c.expected_errno, 0) << fields(c);
  EXPECT_EQ(c.difference, std::string("cannot read the answer: ") + std::strerror(EISDIR));
  EXPECT_FALSE(c.same_tokens);
  c = judge::compare_fds(file, folder);
  EXPECT_EQ(c.expected_errno, EISDIR) << fields(c);
  EXPECT_EQ(c.difference, std::string("cannot read the expected answer: ") + std::strerror(EISDIR));
  EXPECT_FALSE(c.same_tokens);
  close(file);
  close(folder);
}

// A comparison made in a child process, with how far it raised the child's peak resident
// memory above its size at the fork.
struct Measured {
  bool same_bytes = false;
  std::string difference;
  long growth_kib = -1;
};

Measured measured(int answer, int expected) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    Comparison c = judge::compare_fds(answer, expected);
    getrusage(RUSAGE_SELF, &after);
    std::string report =
        std::to_string(after.ru_maxrss - before.ru_maxrss) + (c.same_bytes ? " 1 " : " 0 ") + c.difference;
    for (std::size_t done = 0; done < report.size();) {
      ssize_t k = write(pipe_fds[1], report.data() + done, report.size() - done);
      if (k <= 0) _exit(1);
      done += static_cast<std::size_t>(k);
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char block[4096];
  for (ssize_t k; (k = read(pipe_fds[0], block, sizeof block)) > 0;) report.append(block, static_cast<std::size_t>(k));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Measured m;
  std::size_t space = report.find(' ');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || space == std::string::npos) return m;
  m.growth_kib = std::stol(report.substr(0, space));
  m.same_bytes = report.compare(space, 3, " 1 ") == 0;
  m.difference = report.substr(space + 3);
  return m;
}

long long allocated(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

// 3 GiB of holes around two short lines, the last of them past 2 GiB: compared with a short
// answer either way, read no further than a message needs; taken and copied with its holes;
// compared with what was taken, in a few blocks of memory.
TEST(JudgeCompare, AThreeGibSparseFileInLittleMemoryAndItsCopiesSparse) {
  const off_t size = off_t(3) << 30, lines[] = {off_t(1) << 30, size - (off_t(1) << 29)};
  Folder f(judge_fixture::Files{{"short.ans", "1\n"}});
  std::string path = f.path + "/big.ans";
  int big = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(big, 0);
  ASSERT_EQ(pwrite(big, "5\n", 2, lines[0]), 2);
  ASSERT_EQ(pwrite(big, "7\n", 2, lines[1]), 2);
  ASSERT_EQ(ftruncate(big, size), 0);
  if (allocated(big) > (1 << 20)) GTEST_SKIP() << "the file system of " << f.path << " keeps no holes";
  int small = open((f.path + "/short.ans").c_str(), O_RDONLY | O_CLOEXEC), held = judge::taken(path, f.path);
  ASSERT_GE(small, 0);
  ASSERT_GE(held, 0) << std::strerror(errno);
  ASSERT_TRUE(judge::copy_file(path, f.path + "/copy.ans")) << std::strerror(errno);
  int copy = open((f.path + "/copy.ans").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(copy, 0);
  std::string zeros;
  for (int i = 0; i < 24; ++i) zeros += "\\x00";
  struct Row {
    int answer, expected;
    bool same_bytes;
    std::string difference;
  };
  const std::vector<Row> rows = {
      {small, big, false, "token 1 (line 1) is '1', expected '" + zeros + "...'"},
      {big, small, false, "token 1 (line 1) is '" + zeros + "...', expected '1'"},
      {held, big, true, ""},
  };
  for (const Row& r : rows) {
    Measured m = measured(r.answer, r.expected);
    EXPECT_EQ(m.same_bytes, r.same_bytes) << r.difference;
    EXPECT_EQ(m.difference, r.difference);
    EXPECT_GE(m.growth_kib, 0) << r.difference;
    EXPECT_LT(m.growth_kib, 64 << 10) << r.difference;
  }
  // The copy, read where the data lie (the rest are holes, which read as zeros).
  for (int fd : {held, copy}) {
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_LE(allocated(fd), 1 << 20);
    for (off_t at : lines) {
      char around[4] = {1, 1, 1, 1};
      EXPECT_EQ(pread(fd, around, 4, at - 1), 4);
      EXPECT_EQ(std::string(around, 4), std::string("\0", 1) + (at == lines[0] ? "5\n" : "7\n") + '\0');
    }
    close(fd);
  }
  close(small);
  close(big);
}

// What a program does to the test's file after it was taken reaches no copy: the copy has no
// name, is ours alone, and keeps the bytes it took.
TEST(JudgeFolder, ATakenCopyHasNoNameAndKeepsWhatItTook) {
  Folder f(judge_fixture::Files{{"t.ans", "1 2\n3\n"}});
  int fd = judge::taken(f.path + "/t.ans", f.path);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::ofstream(f.path + "/t.ans", std::ios::binary | std::ios::trunc) << "9\n";
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string bytes(64, '\0');
  ssize_t k = pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
  EXPECT_EQ(bytes, "1 2\n3\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(f.path)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"t.ans"});
  close(fd);
}

// Taken from another file system, where copy_file_range refuses: through the block, across
// its boundaries, the holes kept.
TEST(JudgeFolder, TakenFromAnotherFileSystemThroughTheBlock) {
  Folder f;
  struct stat here, there;
  if (stat("/dev/shm", &there) != 0 || stat(f.path.c_str(), &here) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no /dev/shm on a file system other than that of " << f.path;
  std::string path = "/dev/shm/judge_compare_test." + std::to_string(getpid());
  int source = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(source, 0) << std::strerror(errno);
  unlink(path.c_str());
  std::string data(200000, 'x');
  for (std::size_t i = 0; i < data.size(); i += 997) data[i] = static_cast<char>('0' + i % 10);
  ASSERT_EQ(pwrite(source, data.data(), data.size(), (8 << 20) - 70000), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(ftruncate(source, 16 << 20), 0);
  ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(source)).c_str(), (f.path + "/t.ans").c_str()), 0);
  int fd = judge::taken(f.path + "/t.ans", f.path);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  Comparison c = judge::compare_fds(fd, source);
  EXPECT_TRUE(c.same_bytes) << fields(c);
  EXPECT_LE(allocated(fd), 1 << 20);
  close(fd);
  close(source);
}

// A FIFO, a folder and a missing file are refused by both copies, at once: the FIFO's open
// waits for no writer. A copy that waits is let go by opening the FIFO to write, and fails.
TEST(JudgeFolder, WhatIsNoRegularFileIsRefusedAtOnce) {
  Folder f;
  std::string fifo = f.path + "/fifo.ans", folder = f.path + "/folder.ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::vector<std::pair<std::string, int>> rows = {{fifo, EINVAL}, {folder, EINVAL}, {f.path + "/none", ENOENT}};
  for (const auto& [path, error] : rows)
    for (bool by_taken : {true, false}) {
      std::string copy = f.path + "/copy";
      auto made = std::async(std::launch::async, [&, p = path] {
        bool ok = by_taken ? judge::taken(p, f.path) >= 0 : judge::copy_file(p, copy);
        return std::make_pair(ok, errno);
      });
      if (made.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << path << " kept the copy waiting";
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      }
      auto [ok, e] = made.get();
      EXPECT_FALSE(ok) << path;
      EXPECT_EQ(e, error) << path << ": " << std::strerror(e);
      EXPECT_FALSE(std::filesystem::exists(copy)) << path;
    }
}

}  // namespace
