// A test's verdict from how the program's run ended and what it answered: the limits first,
// then a signal or an exit status (1 a rejection for the six programs only), then the answer
// against the expected one. Constant work beyond the comparison; checked by tests/judge_test.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "compare.h"
#include "run_child.h"

namespace judge {

enum class Kind { accepted, wrong_answer, runtime_error, time_limit, memory_limit, rejected_input, no_answer, unread };

// The words of a verdict's row, and whether it counts as passed.
inline const char* kind_name(Kind k) {
  switch (k) {
    case Kind::accepted:
      return "accepted";
    case Kind::wrong_answer:
      return "wrong answer";
    case Kind::runtime_error:
      return "runtime error";
    case Kind::time_limit:
      return "time limit exceeded";
    case Kind::memory_limit:
      return "memory limit exceeded";
    case Kind::rejected_input:
      return "rejected input";
    case Kind::no_answer:
      return "no expected answer";
    case Kind::unread:
      return "test unreadable";
  }
  return "?";
}

struct Verdict {
  Kind kind;
  std::string note;  // what the row says after the verdict; may be empty
};

namespace detail {

inline std::string cut(const std::string& line) { return line.size() > 200 ? line.substr(0, 200) + "..." : line; }

}  // namespace detail

// The first line of what the program wrote on standard error, cut to 200 bytes.
inline std::string first_line(const std::string& err) { return detail::cut(err.substr(0, err.find('\n'))); }

// The last line of standard error that holds more than white space, cut to 200 bytes: where a
// run time such as Python's prints a trace, the error itself comes last.
inline std::string last_line(const std::string& err) {
  std::size_t end = err.find_last_not_of(" \t\r\n\v\f");
  if (end == std::string::npos) return "";
  std::size_t from = err.rfind('\n', end);
  std::string line =
      err.substr(from == std::string::npos ? 0 : from + 1, end + 1 - (from == std::string::npos ? 0 : from + 1));
  return detail::cut(line);
}

// `err_line` is the line of standard error a failed run's note shows; `exit_1_rejects` says
// that exit status 1 is the program's rejection of its input (the six programs'), not an error.
inline Verdict verdict(const Run& run, const std::string& err_line, bool exit_1_rejects,
                       const std::optional<std::string>& answer, const std::string& expected,
                       const std::string& answer_name) {
  if (run.start_errno != 0)
    return {Kind::runtime_error, std::string("cannot start: ") + std::strerror(run.start_errno)};
  if (run.stopped == Stop::memory) return {Kind::memory_limit, ""};
  if (run.stopped == Stop::cpu) return {Kind::time_limit, ""};
  if (run.stopped == Stop::wall) return {Kind::time_limit, "wall clock, the program waited"};
  if (run.signal != 0) {
    const char* name = strsignal(run.signal);
    return {Kind::runtime_error, "signal " + std::to_string(run.signal) + " (" + (name ? name : "?") + ")"};
  }
  if (run.exit_code == 1 && exit_1_rejects) return {Kind::rejected_input, err_line};
  if (run.exit_code != 0)
    return {Kind::runtime_error,
            "exit status " + std::to_string(run.exit_code) + (err_line.empty() ? "" : ": " + err_line)};
  if (!answer) return {Kind::wrong_answer, "no answer file " + answer_name};
  Comparison c = compare(*answer, expected);
  if (c.same_bytes) return {Kind::accepted, ""};
  if (c.same_tokens) return {Kind::accepted, "only white space differs"};
  return {Kind::wrong_answer, c.difference};
}

}  // namespace judge
