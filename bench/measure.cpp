// Times programs on one instance: REPEATS runs each, after a warm-up, in a fresh directory;
// one line per program with the median wall and CPU time, the peak memory and the answer's
// first line, then one line per other program, "<last>/<other> R", with the median of the
// last one's CPU time over the other's in the same turn. A PROGRAM written NAME@FILE runs on
// FILE instead of INSTANCE. With --again, each program also runs in one directory of its own
// throughout, so that every run finds the answer of the run before it, as a loop over tests
// does: a second line, "<program>/again", by turns with the fresh runs, and after all the
// lines a last one, "<program>/difference", with the median of the differences of each run
// again from the fresh run before it. Usage: measure [--again] REPEATS TASK INSTANCE
// PROGRAM... (the two floors get TASK as their argument); bad arguments get the usage line
// and exit status 2. Checked by bench/run.sh, whose every row it makes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int usage(const char* why) {
  std::fprintf(stderr, "measure: %s\nusage: measure [--again] REPEATS TASK INSTANCE PROGRAM...\n", why);
  return 2;
}

struct Series {
  std::string label, name, input, answer;  // label: as given; name: the program
  std::vector<double> wall, cpu;
  long peak = 0;
  std::string directory;  // with --again, where all its runs are made
};

// The series of the arguments, PROGRAM or PROGRAM@FILE, in turn; with --again a second of
// each in a directory of its own holding the instance. Throws with what is wrong.
void make_series(std::vector<Series>& series, int argc, char** argv, bool again) {
  const std::string task = argv[2];
  for (int p = 4; p < argc; ++p) {
    std::string label = argv[p], name = label.substr(0, label.find('@'));
    std::string input = name == label ? argv[3] : label.substr(name.size() + 1);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(input, ec)) throw std::runtime_error("INSTANCE must be a file");
    if (access(runner::program(name).c_str(), X_OK) != 0) throw std::runtime_error("a PROGRAM is not built");
    series.push_back({label, name, input, "", {}, {}, 0, ""});
    if (!again) continue;
    series.push_back({label, name, input, "", {}, {}, 0, runner::fresh_directory()});
    std::filesystem::copy_file(input, series.back().directory + "/" + task + ".in", ec);
    if (ec) throw std::runtime_error("cannot copy the instance");
  }
}

// The programs take turns, run by run, so that a busy spell of a shared machine falls on all
// of them alike. False when a run fails, which is told on standard error.
bool run_turns(std::vector<Series>& series, int repeats, const std::string& task) {
  runner::Setup setup;
  setup.limits.time_ms = 60000;
  for (int r = 0; r <= repeats; ++r) {
    for (Series& s : series) {
      setup.process.args.clear();
      if (s.name == "floor" || s.name == "raw_floor") setup.process.args.push_back(task);
      // A kept directory holds the instance already; a fresh one gets a copy, which this
      // process never reads, to stay small.
      if (s.directory.empty()) {
        setup.place = runner::FreshDirectory{};
        setup.input = runner::CopyOf{s.input};
      } else {
        setup.place = runner::KeptDirectory{s.directory};
        setup.input = runner::NoInput{};
      }
      runner::Outcome o = runner::run(runner::program(s.name), task, setup);
      if (o.exit_code != 0) {
        std::fprintf(stderr, "%s failed: exit %d, %s", s.label.c_str(), o.exit_code, o.err.c_str());
        return false;
      }
      if (r == 0) {  // the warm-up run
        s.answer = o.out ? o.out->substr(0, o.out->find('\n')) : "";
        continue;
      }
      s.wall.push_back(o.wall_ms);
      s.cpu.push_back(o.cpu_ms);
      s.peak = std::max(s.peak, o.peak_kib);
    }
  }
  return true;
}

void report(const std::vector<Series>& series, bool again) {
  for (const Series& s : series)
    std::printf("%s%s %.2f %.2f %ld %s\n", s.label.c_str(), s.directory.empty() ? "" : "/again", median(s.wall),
                median(s.cpu), s.peak, s.answer.c_str());
  // The last program's CPU time against each other's in the same turn, which the same spell of
  // a busy machine is likely to have met: the median of those ratios.
  for (std::size_t k = 0; !again && k + 1 < series.size(); ++k) {
    const Series& last = series.back();
    std::vector<double> ratios;
    for (std::size_t r = 0; r < last.cpu.size(); ++r) ratios.push_back(last.cpu[r] / std::max(series[k].cpu[r], 1e-3));
    std::printf("%s/%s %.3f\n", last.label.c_str(), series[k].label.c_str(), median(ratios));
  }
  // Each run again against the fresh run just before it, likewise: the median of the
  // differences.
  for (std::size_t k = 0; again && k + 1 < series.size(); k += 2) {
    std::vector<double> wall, cpu;
    for (std::size_t r = 0; r < series[k].wall.size(); ++r) {
      wall.push_back(series[k + 1].wall[r] - series[k].wall[r]);
      cpu.push_back(series[k + 1].cpu[r] - series[k].cpu[r]);
    }
    std::printf("%s/difference %.3f %.3f 0 -\n", series[k].label.c_str(), median(wall), median(cpu));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool again = argc > 1 && std::string(argv[1]) == "--again";
  if (again) --argc, ++argv;
  if (argc < 5) return usage("too few arguments");
  char* rest = nullptr;
  long repeats = std::strtol(argv[1], &rest, 10);
  if (*argv[1] == '\0' || *rest != '\0' || repeats < 1 || repeats > 100000)
    return usage("REPEATS must be a whole number from 1 to 100000");
  std::vector<Series> series;
  // The directories of --again go whatever happens: the series holds each one as it is made.
  struct Cleanup {
    std::vector<Series>& series;
    ~Cleanup() {
      std::error_code ignored;
      for (const Series& s : series)
        if (!s.directory.empty()) std::filesystem::remove_all(s.directory, ignored);
    }
  } cleanup{series};
  try {
    make_series(series, argc, argv, again);
  } catch (const std::exception& e) {
    return usage(e.what());
  }
  if (!run_turns(series, static_cast<int>(repeats), argv[2])) return 1;
  report(series, again);
  return 0;
}
