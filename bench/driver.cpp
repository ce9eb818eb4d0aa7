// The bench: reads the records (tests/support/records.h), makes their instances (bench/instances),
// times every program on them against its yardsticks, and prints the table and the lines of the
// other targets, then the count and list of misses (exit status 1 when one is missed). Each run is
// its own child of bench/launch, a small static process, timed by wait4 there; the runs of a
// measurement take turns in rounds, each round in an order drawn from the printed seed, and every
// figure is the median over its rounds, spread over three passes of the whole bench.
// Usage: bench_driver [--seed S] [--pause MS] [--summary FILE] TOP BIN WORK [REPEATS].
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "records.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string top, bin, work, summary;
  int repeats = 31;
  std::uint64_t seed = 0;
  double pause_ms = 2;
};

const int kPasses = 3;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string fixed(double x, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, x);
  return text;
}

// A target as the record gives it: 1.5, 8, 1.15.
std::string plain(double x) {
  std::ostringstream text;
  text << x;
  return text.str();
}

// A figure as the table prints it, which is what its target is held to.
double shown(double x, int digits) { return std::stod(fixed(x, digits)); }

std::string first_line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Starts argv with standard output on `out` (-1: /dev/null) and standard error on the file
// `err`; gives its pid.
pid_t spawn(const std::vector<std::string>& words, int out, const std::string& err) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error(words[0] + ": " + std::strerror(failed));
  return pid;
}

int reaped(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run as the launcher saw it.
struct Run {
  int exit = -1, signal = 0;
  double cpu_ms = 0, wall_ms = 0;
  long peak_kib = 0;
};

class Bench {
 public:
  explicit Bench(const Options& o) : o_(o), rng_(o.seed), err_(o.work + "/stderr") {}

  // PROGRAM with ARGS in DIR, started by the launcher after the pause; throws when the launcher
  // fails or the program does not exit 0, with the first line it wrote on standard error.
  Run launch(const std::string& label, const std::string& dir, const std::string& program,
             const std::vector<std::string>& args) {
    std::vector<std::string> words = {o_.bin + "/launch", "-p", std::to_string(std::lround(o_.pause_ms * 1000)), dir,
                                      program};
    words.insert(words.end(), args.begin(), args.end());
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = spawn(words, pipe_fds[1], err_);
    close(pipe_fds[1]);
    std::string said;
    char chunk[256];
    for (ssize_t k; (k = read(pipe_fds[0], chunk, sizeof chunk)) != 0;) {
      if (k > 0) said.append(chunk, static_cast<std::size_t>(k));
      if (k < 0 && errno != EINTR) break;
    }
    close(pipe_fds[0]);
    const int status = reaped(pid);
    Run run;
    long cpu_us = 0, wall_us = 0;
    if (status != 0 ||
        std::sscanf(said.c_str(), "%d %d %ld %ld %ld", &run.exit, &run.signal, &cpu_us, &wall_us, &run.peak_kib) != 5)
      throw std::runtime_error("the launcher failed (exit " + std::to_string(status) + ") on " + label + ": " +
                               first_line(err_));
    if (run.exit != 0)
      throw std::runtime_error(
          label + " failed: " + first_line(err_) + " (" +
          (run.exit < 0 ? "signal " + std::to_string(run.signal) : "exit " + std::to_string(run.exit)) + ")");
    run.cpu_ms = cpu_us / 1e3;
    run.wall_ms = wall_us / 1e3;
    return run;
  }

  // One program or yardstick of a measurement: its runs, in a fresh directory holding a copy of
  // `input` each, or all in `dir`, where each finds what the one before it left.
  struct Series {
    std::string label, program, task, input;
    std::vector<std::string> args;
    std::string dir;
    std::vector<double> wall, cpu;
    long peak = 0;
    std::string answer;  // the first line of the warm-up run's answer
  };

  struct Measurement {
    int rounds;
    std::vector<Series> series;
  };

  void run_one(Series& s, bool warm_up) {
    std::string dir = s.dir;
    if (dir.empty()) {
      std::string pattern = o_.work + "/run.XXXXXX";
      if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
      dir = pattern;
      fs::copy_file(s.input, dir + "/" + s.task + ".in");
    }
    Run run = launch(s.label, dir, s.program, s.args);
    if (warm_up) s.answer = first_line(dir + "/" + s.task + ".out");
    if (s.dir.empty()) fs::remove_all(dir);
    if (warm_up) return;
    s.wall.push_back(run.wall_ms);
    s.cpu.push_back(run.cpu_ms);
    s.peak = std::max(s.peak, run.peak_kib);
  }

  // One pass's share of every measurement's rounds, the measurements in an order of their own
  // in each pass, and each round's runs in theirs, so that no run always follows the same one.
  void run_passes(std::vector<Measurement>& all) {
    std::vector<std::size_t> order(all.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    for (int pass = 0; pass < kPasses; ++pass) {
      std::shuffle(order.begin(), order.end(), rng_);
      for (std::size_t k : order) {
        Measurement& m = all[k];
        const int share = (m.rounds + kPasses - 1) / kPasses;
        std::vector<std::size_t> turn(m.series.size());
        for (std::size_t j = 0; j < turn.size(); ++j) turn[j] = j;
        for (int round = 0; round <= share; ++round) {
          std::shuffle(turn.begin(), turn.end(), rng_);
          for (std::size_t j : turn) run_one(m.series[j], round == 0);
        }
      }
    }
  }

  // The median over the rounds of `a`'s CPU time against `b`'s in the same round, which a busy
  // spell of the machine meets on both sides alike.
  static double paired(const Series& a, const Series& b) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < a.cpu.size() && r < b.cpu.size(); ++r)
      ratios.push_back(a.cpu[r] / std::max(b.cpu[r], 1e-3));
    return median(ratios);
  }

  std::mt19937_64& rng() { return rng_; }

 private:
  const Options& o_;
  std::mt19937_64 rng_;
  std::string err_;
};

// The table and the verdicts, as they are said.
class Table {
 public:
  void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  // Counts a target, a miss as `what`; gives "met" or "missed".
  std::string verdict(double value, double most, const std::string& what) {
    ++targets_;
    if (value <= most + 1e-9) return "met";
    missed_.push_back(what);
    return "missed";
  }

  std::string summary() const {
    std::string text;
    if (missed_.empty()) return "All " + std::to_string(targets_) + " targets met.\n";
    text = std::to_string(missed_.size()) + " of " + std::to_string(targets_) + " targets missed:\n";
    for (const std::string& m : missed_) text += "- " + m + "\n";
    return text;
  }

  bool all_met() const { return missed_.empty(); }

 private:
  int targets_ = 0;
  std::vector<std::string> missed_;
};

std::string mib(long kib) { return fixed(kib / 1024.0, 1); }

std::string machine() {
  std::string cpu = "an unknown processor";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);)
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  cpu_set_t set;
  long cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
  utsname name{};
  uname(&name);
  return cpu + ", " + std::to_string(cores) + " cores, " + name.machine;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
  return text;
}

// N digits of PATTERN through a FIFO, far more than memory holds, written as fast as the
// program reads: what it holds must not grow. Gives the run, its answer in `answer`.
Run through_fifo(Bench& bench, const Options& o, const records::Record& r, const records::Fifo& f,
                 std::string& answer) {
  std::string pattern = o.work + "/fifo.XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const std::string dir = pattern, fifo = dir + "/" + r.task + ".in";
  if (mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int fd = -1;
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && !stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string head = std::to_string(f.n) + "\n", block;
    while (block.size() < (1u << 16)) block += f.pattern;
    bool fine = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    while (fine && !stop) fine = write(fd, block.data(), block.size()) > 0;
    close(fd);
  });
  Run run;
  try {
    run = bench.launch(r.program + ", " + std::to_string(f.n) + " digits through a FIFO", dir, o.bin + "/" + r.program,
                       {});
  } catch (...) {
    stop = true;
    writer.join();
    throw;
  }
  stop = true;
  writer.join();
  answer = first_line(dir + "/" + r.task + ".out");
  fs::remove_all(dir);
  return run;
}

std::string series_name(records::Yardstick y) { return y == records::Yardstick::floor ? "floor" : "empty"; }

int bench_all(const Options& o) {
  const records::Read read = records::read_tree(o.top);
  if (!read.faults.empty()) {
    for (const std::string& fault : read.faults) std::fprintf(stderr, "bench_driver: %s\n", fault.c_str());
    return 1;
  }
  for (const char* tool : {"launch", "instances"})
    if (access((o.bin + "/" + tool).c_str(), X_OK) != 0) throw std::runtime_error(o.bin + "/" + tool + " is not built");

  // The instances, each made once.
  std::map<std::string, std::string> file_of;
  for (const records::Record& r : read.records)
    for (const records::BenchInstance& i : r.bench.instances) {
      if (file_of.count(i.name)) continue;
      const std::string file = o.work + "/" + i.name + ".in";
      std::vector<std::string> words = {o.bin + "/instances", file, i.generator};
      for (long long n : i.numbers) words.push_back(std::to_string(n));
      if (reaped(spawn(words, -1, o.work + "/stderr")) != 0)
        throw std::runtime_error("cannot make " + i.name + ": " + first_line(o.work + "/stderr"));
      file_of[i.name] = file;
    }

  Bench bench(o);
  // The measurements in the records' order: each instance's, then each per-element's,
  // like's and again's; their places, by record, for the table.
  std::vector<Bench::Measurement> all;
  struct Places {
    std::vector<std::size_t> rows, per, like, again;
  };
  std::vector<Places> places(read.records.size());
  std::vector<std::string> again_dirs;
  for (std::size_t k = 0; k < read.records.size(); ++k) {
    const records::Record& r = read.records[k];
    const std::string program = o.bin + "/" + r.program;
    if (access(program.c_str(), X_OK) != 0 && !r.bench.instances.empty())
      throw std::runtime_error(program + " is not built");
    const int rounds = o.repeats * r.bench.runs;
    auto series = [&](const std::string& label, const std::string& path, const std::string& input) {
      return Bench::Series{label, path, r.task, input, {}, "", {}, {}, 0, ""};
    };
    for (const records::BenchInstance& i : r.bench.instances) {
      Bench::Measurement m{rounds, {}};
      const std::string& input = file_of[i.name];
      std::vector<std::string> yards = {"empty"};
      if (r.bench.yardstick == records::Yardstick::floor) yards = {"floor", "raw_floor"};
      for (const std::string& y : yards) {
        if (access((o.bin + "/" + y).c_str(), X_OK) != 0) throw std::runtime_error(o.bin + "/" + y + " is not built");
        m.series.push_back(series(y, o.bin + "/" + y, input));
        if (y != "empty") m.series.back().args = {r.task};
      }
      m.series.push_back(series(r.program, program, input));
      places[k].rows.push_back(all.size());
      all.push_back(m);
    }
    for (const records::PerElement& p : r.bench.per_element) {
      places[k].per.push_back(all.size());
      all.push_back({rounds, {series(p.small, program, file_of[p.small]), series(p.large, program, file_of[p.large])}});
    }
    for (const records::Like& l : r.bench.like) {
      places[k].like.push_back(all.size());
      all.push_back(
          {rounds, {series(l.random, program, file_of[l.random]), series(l.instance, program, file_of[l.instance])}});
    }
    for (const std::string& name : r.bench.again) {
      std::string pattern = o.work + "/again.XXXXXX";
      if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
      fs::copy_file(file_of[name], pattern + "/" + r.task + ".in");
      Bench::Measurement m{o.repeats * 20, {series("fresh", program, file_of[name]), series("again", program, "")}};
      m.series[1].dir = pattern;
      places[k].again.push_back(all.size());
      all.push_back(m);
    }
  }
  bench.run_passes(all);

  Table t;
  t.say("Measured " + today() + " on " + machine() + "; seed " + std::to_string(o.seed) + ".");
  t.say("Every figure is the median CPU time (user and system) of one run, the child's alone as wait4");
  t.say("gives it, unless it says wall, over " + std::to_string(o.repeats) +
        " runs times the program's bench-runs (records/); peak");
  t.say("memory is the largest resident size of one run. Each run is forked by a small static starter");
  t.say("(bench/launch.c) after a pause of " + fixed(o.pause_ms, 1) +
        " ms, so that every program and yardstick starts from the");
  t.say("same page state. A measurement's runs take turns in rounds, each round in a random order drawn");
  t.say("from the seed, its rounds spread over " + std::to_string(kPasses) +
        " passes of the whole bench (SEED=S repeats them).");
  t.say("");
  t.say("| program | instance | answer | CPU ms | yardstick | its CPU ms | ratio | target | raw-read CPU ms | "
        "ratio to raw | target | peak MiB | wall ms |");
  t.say("|---|---|---|---|---|---|---|---|---|---|---|---|---|");
  for (std::size_t k = 0; k < read.records.size(); ++k) {
    const records::Record& r = read.records[k];
    for (std::size_t j = 0; j < r.bench.instances.size(); ++j) {
      const records::BenchInstance& i = r.bench.instances[j];
      const Bench::Measurement& m = all[places[k].rows[j]];
      const Bench::Series& p = m.series.back();
      const std::string yard = series_name(r.bench.yardstick);
      const double ratio = shown(Bench::paired(p, m.series[0]), 2);
      std::string target = "-", raw_cells = "- | - | -";
      if (i.most_to_yardstick)
        target = t.verdict(ratio, *i.most_to_yardstick,
                           r.program + ", " + i.name + ": " + fixed(ratio, 2) + " times the " +
                               (yard == "floor" ? "strict floor" : "empty program") + " (at most " +
                               plain(*i.most_to_yardstick) + ")") +
                 ": <= " + plain(*i.most_to_yardstick);
      if (m.series.size() == 3) {
        const double raw = shown(Bench::paired(p, m.series[1]), 2);
        std::string raw_target = "-";
        if (i.most_to_raw)
          raw_target = t.verdict(raw, *i.most_to_raw,
                                 r.program + ", " + i.name + ": " + fixed(raw, 2) +
                                     " times the raw-read floor (at most " + plain(*i.most_to_raw) + ")") +
                       ": <= " + plain(*i.most_to_raw);
        raw_cells = fixed(median(m.series[1].cpu), 2) + " | " + fixed(raw, 2) + " | " + raw_target;
      }
      t.say("| " + r.program + " | " + i.name + " | " + p.answer + " | " + fixed(median(p.cpu), 2) + " | " + yard +
            " | " + fixed(median(m.series[0].cpu), 2) + " | " + fixed(ratio, 2) + " | " + target + " | " + raw_cells +
            " | " + mib(p.peak) + " | " + fixed(median(p.wall), 2) + " |");
    }
  }
  t.say("");
  for (std::size_t k = 0; k < read.records.size(); ++k) {
    const records::Record& r = read.records[k];
    for (std::size_t j = 0; j < r.bench.per_element.size(); ++j) {
      const records::PerElement& e = r.bench.per_element[j];
      const Bench::Measurement& m = all[places[k].per[j]];
      long n_small = 0, n_large = 0;
      std::ifstream(file_of[e.small]) >> n_small;
      std::ifstream(file_of[e.large]) >> n_large;
      const double ratio = shown(Bench::paired(m.series[1], m.series[0]) * n_small / std::max(n_large, 1L), 2);
      const double limit = shown((e.bytes_per_element * n_large / 1024 + 8192) / 1024, 1);
      const double peak = shown(m.series[1].peak / 1024.0, 1);
      const std::string time_said =
          t.verdict(ratio, e.most_ratio,
                    r.program + ", " + e.large + ": " + fixed(ratio, 2) + " times the CPU time per element of " +
                        e.small + " (at most " + plain(e.most_ratio) + ")");
      const std::string peak_said =
          t.verdict(peak, limit,
                    r.program + ", " + e.large + ": peak " + fixed(peak, 1) + " MiB (at most " + fixed(limit, 1) + ")");
      t.say("- " + r.program + ", " + e.large + ": " + fixed(ratio, 2) + " times the CPU time per element of " +
            e.small + ", by turns (target: at most " + plain(e.most_ratio) + "): " + time_said + "; peak " +
            fixed(peak, 1) + " MiB (target: at most " + fixed(limit, 1) + " MiB, " + plain(e.bytes_per_element) +
            " bytes per element and 8 MiB): " + peak_said);
    }
    for (std::size_t j = 0; j < r.bench.like.size(); ++j) {
      const records::Like& l = r.bench.like[j];
      const Bench::Measurement& m = all[places[k].like[j]];
      const double ratio = shown(Bench::paired(m.series[1], m.series[0]), 2);
      const double peak = shown(m.series[1].peak / 1024.0, 1), random_peak = shown(m.series[0].peak / 1024.0, 1);
      const double limit = shown((l.most_memory * m.series[0].peak + 8192) / 1024, 1);
      const std::string time_said =
          t.verdict(ratio, l.most_cpu,
                    r.program + ", " + l.instance + ": " + fixed(ratio, 2) + " times the CPU time of " + l.random +
                        " (at most " + plain(l.most_cpu) + ")");
      const std::string peak_said = t.verdict(
          peak, limit,
          r.program + ", " + l.instance + ": peak " + fixed(peak, 1) + " MiB (at most " + fixed(limit, 1) + ")");
      t.say("- " + r.program + ", " + l.instance + ": " + fixed(ratio, 2) + " times the CPU time of " + l.random +
            ", by turns (target: at most " + plain(l.most_cpu) + "): " + time_said + "; peak " + fixed(peak, 1) +
            " MiB against " + fixed(random_peak, 1) + " (target: at most " + fixed(limit, 1) + ", " +
            plain(l.most_memory) + " times and 8 MiB): " + peak_said);
    }
    for (std::size_t j = 0; j < r.bench.again.size(); ++j) {
      const Bench::Measurement& m = all[places[k].again[j]];
      std::vector<double> differences;
      for (std::size_t round = 0; round < m.series[0].wall.size(); ++round)
        differences.push_back(m.series[1].wall[round] - m.series[0].wall[round]);
      const double difference = shown(median(differences), 3);
      const std::string said = t.verdict(difference, 0.1,
                                         r.program + ", " + r.bench.again[j] + " run again: " + fixed(difference, 3) +
                                             " ms above a fresh directory (at most 0.1)");
      t.say("- " + r.program + ", " + r.bench.again[j] +
            ", run again where its last answer is: " + fixed(median(m.series[1].wall), 2) + " ms wall against " +
            fixed(median(m.series[0].wall), 2) + " in a fresh directory, each run " + fixed(difference, 3) +
            " ms from the fresh one of its round, median (target: at most 0.1 above): " + said);
    }
    for (const records::Fifo& f : r.bench.fifo) {
      std::string answer;
      const Run run = through_fifo(bench, o, r, f, answer);
      const double peak = shown(run.peak_kib / 1024.0, 1);
      const std::string said = t.verdict(peak, f.most_mib,
                                         r.program + ", " + std::to_string(f.n) + " digits through a FIFO: peak " +
                                             fixed(peak, 1) + " MiB (at most " + plain(f.most_mib) + ")");
      t.say("- " + r.program + ", n = " + std::to_string(f.n) + " through a FIFO: answer " + answer + ", " +
            fixed(run.wall_ms / 1000, 2) + " s wall (the writer's pace), peak " + fixed(peak, 1) +
            " MiB (target: at most " + plain(f.most_mib) + " MiB): " + said);
    }
  }
  t.say("");
  const std::string summary = t.summary();
  std::printf("%s", summary.c_str());
  if (!o.summary.empty()) std::ofstream(o.summary) << summary;
  return t.all_met() ? 0 : 1;
}

int usage(const std::string& why) {
  std::fprintf(stderr,
               "bench_driver: %s\nusage: bench_driver [--seed S] [--pause MS] [--summary FILE] TOP BIN WORK "
               "[REPEATS]\n",
               why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.seed = std::random_device{}() ^ static_cast<std::uint64_t>(std::time(nullptr)) << 20;
  std::vector<std::string> rest;
  try {
    for (int k = 1; k < argc; ++k) {
      const std::string word = argv[k];
      if ((word == "--seed" || word == "--pause" || word == "--summary") && k + 1 < argc) {
        const std::string value = argv[++k];
        std::size_t used = 0;
        if (word == "--seed") o.seed = std::stoull(value, &used);
        if (word == "--pause") o.pause_ms = std::stod(value, &used);
        if (word == "--summary") o.summary = value, used = value.size();
        if (used != value.size() || value.empty() || o.pause_ms < 0 || o.pause_ms > 1000)
          return usage("bad value of " + word);
      } else {
        rest.push_back(word);
      }
    }
    if (rest.size() < 3 || rest.size() > 4) return usage("TOP, BIN and WORK are needed");
    if (rest.size() == 4) {
      std::size_t used = 0;
      o.repeats = std::stoi(rest[3], &used);
      if (used != rest[3].size() || o.repeats < 1 || o.repeats > 10000) return usage("REPEATS must be 1 to 10000");
    }
  } catch (const std::exception&) {
    return usage("a number that is none");
  }
  o.top = rest[0];
  o.bin = fs::absolute(rest[1]).string();
  o.work = fs::absolute(rest[2]).string();
  signal(SIGPIPE, SIG_IGN);  // the FIFO's writer learns of the reader's end by EPIPE
  try {
    return bench_all(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_driver: %s\n", e.what());
    return 1;
  }
}
