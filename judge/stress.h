// The judge's stress mode: instances from a generator, each judged against a reference's answer,
// and the first disagreement cut down (lines, then tokens within lines, delta-debugging style) and
// saved beside the folder's tests. The shrinker is a pure function over the text and a predicate,
// at most `most` calls of it; each call costs O(text).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "report.h"
#include "run_child.h"
#include "verdict.h"

namespace judge {
namespace stress {

using Predicate = std::function<bool(const std::string&)>;

namespace detail {

// The text's lines, each with its line end (the last may have none).
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

inline std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts) text += p;
  return text;
}

// Removes from `parts` a half, then quarters, eighths... of them while `still` holds for the
// text they make, starting over coarser after each removal kept (ddmin's complements). Each
// candidate costs one of `left`; stops when none is left or single parts cannot go.
inline void cut_down(std::vector<std::string>& parts,
                     const std::function<std::string(const std::vector<std::string>&)>& text_of, const Predicate& still,
                     std::size_t& left) {
  std::size_t n = 2;
  while (!parts.empty() && left > 0) {
    std::size_t size = parts.size(), chunk = (size + n - 1) / n;
    bool cut = false;
    for (std::size_t at = 0; at < size && left > 0; at += chunk) {
      std::vector<std::string> rest(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(at));
      rest.insert(rest.end(), parts.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, size)), parts.end());
      --left;
      if (still(text_of(rest))) {
        parts = std::move(rest);
        n = std::max<std::size_t>(n - 1, 2);
        cut = true;
        break;
      }
    }
    if (cut) continue;
    if (chunk == 1) break;
    n = std::min(n * 2, size);
  }
}

// One line split for cutting its tokens: the blanks it starts with, its tokens each with the
// blanks after it, and its line end. A cut line keeps the blanks between the tokens kept but
// none after the last.
struct Line {
  std::string lead, end;
  std::vector<std::string> tokens, gaps;
};

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline Line split(const std::string& line) {
  Line l;
  std::size_t stop = line.size();
  if (stop > 0 && line[stop - 1] == '\n') {
    l.end = "\n";
    --stop;
  }
  std::size_t at = 0;
  while (at < stop && blank(line[at])) ++at;
  l.lead = line.substr(0, at);
  while (at < stop) {
    std::size_t t = at;
    while (at < stop && !blank(line[at])) ++at;
    std::size_t g = at;
    while (at < stop && blank(line[at])) ++at;
    l.tokens.push_back(line.substr(t, g - t));
    l.gaps.push_back(line.substr(g, at - g));
  }
  return l;
}

}  // namespace detail

// The smallest text found from `text`, for which `still` holds as it holds for `text` itself
// (never asked): whole lines cut first, then tokens within each line, over again while either
// pass cuts, `still` called at most `most` times.
inline std::string shrink(const std::string& text, const Predicate& still, std::size_t most) {
  std::vector<std::string> lines = detail::lines_of(text);
  std::size_t left = most;
  for (bool again = true; again && left > 0;) {
    std::size_t before = detail::joined(lines).size();
    detail::cut_down(lines, detail::joined, still, left);
    for (std::size_t i = 0; i < lines.size() && left > 0; ++i) {
      detail::Line l = detail::split(lines[i]);
      // A token stands for itself and its gap; the gap a token had is found again by its place.
      std::vector<std::string> index;
      for (std::size_t k = 0; k < l.tokens.size(); ++k) index.push_back(std::to_string(k));
      auto line_of = [&](const std::vector<std::string>& kept) {
        std::string s = l.lead;
        for (std::size_t k = 0; k < kept.size(); ++k) {
          std::size_t at = std::stoul(kept[k]);
          s += l.tokens[at] + (k + 1 < kept.size() ? l.gaps[at] : "");
        }
        return s + l.end;
      };
      auto text_of = [&](const std::vector<std::string>& kept) {
        std::vector<std::string> all = lines;
        all[i] = line_of(kept);
        return detail::joined(all);
      };
      std::vector<std::string> kept = index;
      detail::cut_down(kept, text_of, still, left);
      if (kept.size() < index.size()) lines[i] = line_of(kept);
    }
    again = detail::joined(lines).size() < before;
  }
  return detail::joined(lines);
}

// How the reference ended on an instance.
enum class Reference { answered, rejected, failed };

// One instance judged: how the reference ended, and the program's verdict against it (none where
// the reference failed, or an interrupt cut the run short).
struct Trial {
  Reference reference = Reference::failed;
  std::optional<Verdict> verdict;
  Run run;
  std::string why;  // where the reference failed, how
};

// What a verdict against the reference says: the two agree, they do not, or the judge itself
// could not tell (a checker that failed, a folder it could not make).
inline bool judge_failed(const Trial& t) {
  return t.verdict && (t.verdict->kind == Kind::judge_error || t.verdict->kind == Kind::unread);
}
inline bool disagree(const Trial& t) {
  return t.reference != Reference::failed && t.verdict && t.verdict->kind != Kind::accepted && !judge_failed(t);
}

// The instance of a seed, or nullopt with `why` saying how its source failed. A user's
// generator command is one; the tasks' own generators can be others.
using Generator = std::function<std::optional<std::string>(std::uint64_t seed, std::string& why)>;

// The cut of a disagreement: `shrink` below where empty, a task's own cut by its structure.
using Cutter = std::function<std::string(const std::string& text, const Predicate& still, std::size_t most)>;

struct Sides {
  Generator generate;
  Cutter cut;
  std::function<Trial(const std::string& instance)> judge;  // the reference, then the program
  std::function<bool()> stopped;                            // an interrupt came
};

struct Result {
  enum class End { agree, disagree, failed, interrupted } end = End::agree;
  std::uint64_t seed = 0;  // of the disagreement, or of the failure
  std::size_t instances = 0;
  std::string original, smallest;  // the instance that disagreed, and cut down
  Trial trial;                     // the smallest's
  std::string why;                 // a failure's line
  Totals totals;                   // the program's runs on the instances, not on the cuts
};

// Judges the instances of seeds `seed`, `seed` + 1, ... until `n` agree or one does not, which
// is then cut down in at most `most_runs` runs of each side. With `shown`, a progress line on
// standard error.
inline Result run(std::uint64_t seed, std::size_t n, const Sides& sides, std::size_t most_runs, bool shown) {
  Result r;
  auto ended = [&](Result::End end) {
    if (shown) std::fprintf(stderr, "\r\x1b[K");
    r.end = end;
    return r;
  };
  for (std::size_t k = 0; k < n; ++k) {
    r.seed = seed + k;
    if (shown)
      std::fprintf(stderr, "\r[%zu/%zu] seed %llu, all agree so far\x1b[K", k, n,
                   static_cast<unsigned long long>(r.seed));
    std::string why;
    std::optional<std::string> instance = sides.generate(r.seed, why);
    if (sides.stopped()) return ended(Result::End::interrupted);
    if (!instance) {
      r.why = "the generator failed on seed " + std::to_string(r.seed) + ": " + why;
      return ended(Result::End::failed);
    }
    Trial t = sides.judge(*instance);
    if (sides.stopped()) return ended(Result::End::interrupted);
    if (t.reference == Reference::failed || judge_failed(t)) {
      r.why = t.reference == Reference::failed
                  ? "the reference failed on seed " + std::to_string(r.seed) + ": " + t.why
                  : "seed " + std::to_string(r.seed) + ": " + kind_name(t.verdict->kind) + ": " + t.verdict->note;
      return ended(Result::End::failed);
    }
    ++r.instances;
    ++r.totals.done;
    ++r.totals.count[t.verdict->kind];
    r.totals.cpu_ms += t.run.cpu_ms;
    if (t.run.peak_kib >= r.totals.peak_kib) r.totals.peak_at_most = t.run.peak_at_most;
    r.totals.peak_kib = std::max(r.totals.peak_kib, t.run.peak_kib);
    if (!disagree(t)) continue;
    // A cut the reference answers otherwise than it did the instance (rejects where it answered,
    // or fails on) is another failure, not kept.
    r.original = *instance;
    r.trial = t;
    std::size_t runs = 0;
    auto still = [&](const std::string& cut) {
      if (sides.stopped()) return false;
      if (shown)
        std::fprintf(stderr, "\rseed %llu disagrees; cutting it: %zu bytes after %zu runs\x1b[K",
                     static_cast<unsigned long long>(r.seed), r.smallest.size(), runs);
      ++runs;
      Trial c = sides.judge(cut);
      if (c.reference != t.reference || !disagree(c)) return false;
      r.trial = c;
      r.smallest = cut;
      return true;
    };
    r.smallest = *instance;
    r.smallest = sides.cut ? sides.cut(*instance, still, most_runs) : shrink(*instance, still, most_runs);
    return ended(sides.stopped() ? Result::End::interrupted : Result::End::disagree);
  }
  return ended(Result::End::agree);
}

// Writes `bytes` to a new file at `path`, never over one there; false (errno EEXIST when one is).
inline bool write_new(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int e = w < 0 ? errno : EIO;
      close(fd);
      unlink(path.c_str());
      errno = e;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  if (close(fd) != 0) {
    int e = errno;
    unlink(path.c_str());
    errno = e;
    return false;
  }
  return true;
}

// Whether some entry of `dir` is NAME.something: a stale NAME.rejected, NAME.PROGRAM.ans or
// NAME.out would change how the folder mode judges a test saved as NAME. nullopt (and errno)
// when `dir` cannot be read.
inline std::optional<bool> name_taken(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  bool taken = false;
  while (struct dirent* e = readdir(d))
    if (std::strncmp(e->d_name, name.c_str(), name.size()) == 0 && e->d_name[name.size()] == '.') taken = true;
  closedir(d);
  return taken;
}

// Saves an instance as DIR/stress-SEED.in with the reference's answer as .ans, or an empty
// .rejected where it rejects, under the first of stress-SEED, stress-SEED-2, ... that no file
// of DIR has for its name before a dot: the test's name, or nullopt with `why`.
inline std::optional<std::string> save(const std::string& dir, std::uint64_t seed, const std::string& instance,
                                       const std::optional<std::string>& answer, std::string& why) {
  std::string stem = "stress-" + std::to_string(seed);
  for (int k = 1; k < 1000; ++k) {
    std::string name = k == 1 ? stem : stem + "-" + std::to_string(k);
    std::optional<bool> taken = name_taken(dir, name);
    if (!taken) {
      why = dir + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (*taken) continue;
    std::string in = dir + "/" + name + ".in", second = dir + "/" + name + (answer ? ".ans" : ".rejected");
    if (!write_new(in, instance)) {
      if (errno == EEXIST) continue;
      why = in + ": " + std::strerror(errno);
      return std::nullopt;
    }
    // A stale answer of that name without its input would judge this one: the next name then.
    if (!write_new(second, answer ? *answer : "")) {
      int e = errno;
      unlink(in.c_str());
      if (e == EEXIST) continue;
      why = second + ": " + std::strerror(e);
      return std::nullopt;
    }
    return name;
  }
  why = dir + ": no free name for " + stem;
  return std::nullopt;
}

// What the stress run's reports say beside the judge's settings.
using Plan = StressPlan;

// The table of a stress run: the header with the seed that repeats it, a row for the
// disagreement alone, and the line `summary` gives.
class Table : public Report {
 public:
  explicit Table(const Settings& s) : s_(s), plan_(s.stress.value_or(Plan())) {}

  void folder(const std::string& dir, const std::vector<Test>&) override {
    const Limits& l = s_.limits;
    std::string shown = s_.program;
    for (std::size_t i = 1; i < s_.command.size(); ++i) shown += " " + s_.command[i];
    std::string through = s_.stdio ? "standard input and output" : "task " + s_.task;
    std::string also;
    if (l.output_mib != Limits().output_mib) also += ", output " + std::to_string(l.output_mib) + " MiB";
    if (!s_.checker.empty()) also += ", checker " + whole(std::filesystem::path(s_.checker[0]).filename().string());
    if (s_.float_tolerance) also += report::number(", float tolerance %g", *s_.float_tolerance);
    if (s_.sandbox) also += ", in a sandbox";
    std::printf(
        "judge: %s on %s, %s, stress %zu %s from seed %llu, generator %s, reference %s, CPU %ld ms, wall %ld "
        "ms, memory %ld MiB%s\n",
        whole(shown).c_str(), whole(dir).c_str(), whole(through).c_str(), plan_.instances,
        plan_.instances == 1 ? "instance" : "instances", static_cast<unsigned long long>(plan_.seed),
        whole(plan_.generator).c_str(), whole(plan_.reference).c_str(), l.time_ms, l.time_ms * l.wall_factor,
        l.memory_mib, also.c_str());
    std::printf("%-14s  %-21s %7s %9s\n", "test", "verdict", "CPU ms", "peak MiB");
  }

  void test(const std::string& name, const Verdict* verdict, const Run* run) override {
    std::string cpu = run ? report::number("%.0f", run->cpu_ms) : "-";
    std::string mem = run ? (run->peak_at_most ? "<=" : "") + report::mib(run->peak_kib) : "-";
    std::string note = verdict ? verdict->note : "";
    std::printf("%-14s  %-21s %7s %9s%s%s\n", report::printable(name, 200).c_str(),
                verdict ? kind_name(verdict->kind) : "interrupted", cpu.c_str(), mem.c_str(), note.empty() ? "" : "  ",
                report::printable(note, 400).c_str());
  }

  void total(const Totals& t, bool interrupted) override {
    std::string line = interrupted ? "interrupted after " + std::to_string(t.done) + " instances" : summary_;
    std::printf("total: %s; CPU %.0f ms in all, peak %s%s MiB\n", line.c_str(), t.cpu_ms, t.peak_at_most ? "<=" : "",
                report::mib(t.peak_kib).c_str());
  }

  void summary(const std::string& line) { summary_ = line; }

 private:
  static std::string whole(const std::string& text) { return report::printable(text, text.size()); }

  Settings s_;
  Plan plan_;
  std::string summary_;
};

}  // namespace stress
}  // namespace judge
