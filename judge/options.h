// The judge's command line, GNU style: --time-limit=MS or --time-limit MS, --memory-limit,
// --output-limit, --task, --checker, --float-tolerance, --format, --jobs, --stdio, --sandbox,
// --help, --version, and the stress mode's --stress, --generator, --reference, --seed; then PROGRAM
// DIR, or DIR... -- COMMAND [ARG...]. Linear in the arguments; every refusal is one line, checked
// by tests/judge/judge_test.
#pragma once

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_child.h"

namespace judge {

// The most tests side by side (--jobs): each holds a worker process, its scratch folder and a
// few descriptors, and more than the machine's cores only stretch every test's wall clock.
constexpr long kMostJobs = 64;

// The report's form: the table for people, or one document for machines.
enum class Format { table, json, junit };

struct Options {
  Limits limits;
  std::string task;                       // empty: the task of the program's name, from programs.txt
  std::string program;                    // PROGRAM, or COMMAND's first word
  std::vector<std::string> args;          // COMMAND's other words, handed over as they are
  std::vector<std::string> dirs;          // DIR, or the DIRs before "--"
  std::vector<std::string> checker;       // the output validator's words; empty: the judge compares
  std::optional<double> float_tolerance;  // none: numbers are compared as any other token
  bool stdio = false;                     // the input on standard input, the answer from standard output
  bool sandbox = false;                   // the program under bubblewrap (sandbox.h)
  Format format = Format::table;
  std::size_t jobs = 1;                // tests of a folder judged side by side
  std::size_t stress = 0;              // instances to generate; 0: the folders' tests are judged
  std::vector<std::string> generator;  // its words; run as GENERATOR... SEED; empty: the task's own
  std::vector<std::string> reference;  // the sure solution's words; empty: the task's program
  std::optional<std::uint64_t> seed;   // none: from the clock
  bool help = false, version = false;
};

// A refused command line; the message names what is wrong.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace detail {

inline long number(const std::string& option, const std::string& text, long lo, long hi) {
  errno = 0;
  char* end = nullptr;
  // strtol would pass over leading white space and take a sign: the text must start with a digit.
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || errno != 0 || text[0] < '0' || text[0] > '9' || v < lo || v > hi)
    throw UsageError(option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", not '" + text + "'");
  return v;
}

// A tolerance: a plain decimal number, finite and not negative ("1e-6", "0.001").
inline double tolerance(const std::string& text) {
  char* end = nullptr;
  double v = text.find_first_not_of("0123456789.eE+-") == std::string::npos && !text.empty()
                 ? std::strtod(text.c_str(), &end)
                 : -1;
  if (!end || *end != 0 || !std::isfinite(v) || v < 0)
    throw UsageError("--float-tolerance takes a number not below 0, not '" + text + "'");
  return v;
}

// A command's words, split at blanks (no shell reads it: quotes and '$' are bytes like others).
inline std::vector<std::string> words_of(const std::string& option, const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    std::size_t end = text.find_first_of(" \t", at);
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  if (words.empty()) throw UsageError(option + " takes a command");
  return words;
}

// Applies one option that takes a value; false when `name` is none of them.
inline bool valued(Options& o, const std::string& name, const std::string& value) {
  if (name == "--time-limit") {
    o.limits.time_ms = number(name, value, 1, 3600000);
  } else if (name == "--memory-limit") {
    o.limits.memory_mib = number(name, value, 1, 1048576);
  } else if (name == "--output-limit") {
    o.limits.output_mib = number(name, value, 1, 1048576);
  } else if (name == "--checker") {
    o.checker = words_of(name, value);
  } else if (name == "--float-tolerance") {
    o.float_tolerance = tolerance(value);
  } else if (name == "--format") {
    if (value == "table") {
      o.format = Format::table;
    } else if (value == "json") {
      o.format = Format::json;
    } else if (value == "junit") {
      o.format = Format::junit;
    } else {
      throw UsageError("--format takes table, json or junit, not '" + value + "'");
    }
  } else if (name == "--jobs") {
    o.jobs = static_cast<std::size_t>(number(name, value, 1, kMostJobs));
  } else if (name == "--stress") {
    o.stress = static_cast<std::size_t>(number(name, value, 1, 1000000000));
  } else if (name == "--generator") {
    o.generator = words_of(name, value);
  } else if (name == "--reference") {
    o.reference = words_of(name, value);
  } else if (name == "--seed") {
    // Digits alone, below 10^18, so that every seed S + k of a run fits 64 bits on any processor.
    if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("--seed takes a whole number from 0 to 999999999999999999, not '" + value + "'");
    o.seed = std::stoull(value);
  } else if (name == "--task") {
    if (value.empty() || value.find('/') != std::string::npos) throw UsageError("--task takes a word without '/'");
    o.task = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace detail

// A "--" after one or more words ends the folders: what follows is the command, word for word.
// A "--" before any word only ends the options, and PROGRAM DIR follow as without it, or the
// folders (one may start with '-') and then the "--" before the command.
inline Options parse(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> words;
  bool options_end = false, command = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--" && !words.empty()) {
      if (i + 1 == args.size()) throw UsageError("no COMMAND after '--'");
      o.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 2, args.end());
      o.program = args[i + 1];
      command = true;
      break;
    } else if (options_end || a.size() < 2 || a[0] != '-') {
      words.push_back(a);
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--stdio") {
      o.stdio = true;
    } else if (a == "--sandbox") {
      o.sandbox = true;
    } else if (std::size_t eq = a.find('='); eq != std::string::npos) {
      if (!detail::valued(o, a.substr(0, eq), a.substr(eq + 1))) throw UsageError("unknown option '" + a + "'");
    } else if (a == "--time-limit" || a == "--memory-limit" || a == "--output-limit" || a == "--task" ||
               a == "--checker" || a == "--float-tolerance" || a == "--format" || a == "--jobs" || a == "--stress" ||
               a == "--generator" || a == "--reference" || a == "--seed") {
      if (i + 1 == args.size()) throw UsageError(a + " needs a value");
      detail::valued(o, a, args[++i]);
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }
  if (o.help || o.version) return o;
  // --stress without --generator or --reference: the task's own, where it has them (main.cpp).
  if (!o.stress && (!o.generator.empty() || !o.reference.empty() || o.seed))
    throw UsageError(std::string(!o.generator.empty()   ? "--generator"
                                 : !o.reference.empty() ? "--reference"
                                                        : "--seed") +
                     " needs --stress");
  if (o.stress && o.jobs > 1)
    throw UsageError("--jobs judges a folder's tests side by side; --stress judges one instance at a time");
  if (command) {
    if (o.stress && words.size() != 1)
      throw UsageError("--stress takes one DIR, where a disagreement is saved, got " + std::to_string(words.size()));
    o.dirs = words;
    return o;
  }
  if (words.size() != 2) throw UsageError("expected PROGRAM and DIR, got " + std::to_string(words.size()) + " words");
  o.program = words[0];
  o.dirs = {words[1]};
  return o;
}

}  // namespace judge
