// A test's verdict: first how the program's run ended (a limit, a signal, an exit status; 1 a
// rejection for the six programs only), then what it answered, against the expected answer,
// by a checker's word, or against a rejection the test asks for. Constant work beyond the
// comparison; checked by tests/judge/judge_test.
#pragma once

#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "compare.h"
#include "run_child.h"

namespace judge {

enum class Kind {
  accepted,
  wrong_answer,
  runtime_error,
  time_limit,
  memory_limit,
  output_limit,
  rejected_input,
  no_answer,
  unread,
  judge_error
};

// Each kind with the words of its row and its short code, stable for the machines that read the
// report.
struct KindWords {
  Kind kind;
  const char* name;
  const char* code;
};
constexpr KindWords kKindWords[] = {
    {Kind::accepted, "accepted", "AC"},
    {Kind::wrong_answer, "wrong answer", "WA"},
    {Kind::runtime_error, "runtime error", "RTE"},
    {Kind::time_limit, "time limit exceeded", "TLE"},
    {Kind::memory_limit, "memory limit exceeded", "MLE"},
    {Kind::output_limit, "output limit exceeded", "OLE"},
    {Kind::rejected_input, "rejected input", "RJ"},
    {Kind::no_answer, "no expected answer", "NA"},
    {Kind::unread, "test unreadable", "UR"},
    {Kind::judge_error, "judge error", "JE"},
};
static_assert(sizeof kKindWords / sizeof kKindWords[0] == static_cast<std::size_t>(Kind::judge_error) + 1,
              "every kind has its words");

inline const KindWords* words_of(Kind k) {
  for (const KindWords& w : kKindWords)
    if (w.kind == k) return &w;
  return nullptr;
}
inline const char* kind_name(Kind k) { return words_of(k) ? words_of(k)->name : "?"; }
inline const char* kind_code(Kind k) { return words_of(k) ? words_of(k)->code : "?"; }

struct Verdict {
  Kind kind;
  std::string note;  // what the row says after the verdict; may be empty
};

namespace detail {

inline std::string cut(const std::string& line) { return line.size() > 200 ? line.substr(0, 200) + "..." : line; }

inline std::string signal_note(int sig) {
  const char* name = strsignal(sig);
  return "signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")";
}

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

// The verdict where how the run ended decides it, nullopt where the answer does (exit status 0,
// or 1 where `exit_1_ends_well`). `err_line` is the line of standard error a failed run's note
// shows; `exit_1_rejects` says that exit status 1 is the program's rejection of its input (the
// six programs'), not an error.
inline std::optional<Verdict> ending(const Run& run, const std::string& err_line, bool exit_1_rejects,
                                     bool exit_1_ends_well = false) {
  if (run.start_errno != 0)
    return Verdict{Kind::runtime_error, std::string("cannot start: ") + std::strerror(run.start_errno)};
  if (run.stopped == Stop::memory) return Verdict{Kind::memory_limit, ""};
  if (run.stopped == Stop::cpu) return Verdict{Kind::time_limit, ""};
  if (run.stopped == Stop::wall) return Verdict{Kind::time_limit, "wall clock, the program waited"};
  if (run.signal == SIGXFSZ) return Verdict{Kind::output_limit, "a file reached the output limit"};
  if (run.signal != 0) return Verdict{Kind::runtime_error, detail::signal_note(run.signal)};
  if (run.exit_code == 0 || (run.exit_code == 1 && exit_1_ends_well)) return std::nullopt;
  if (run.exit_code == 1 && exit_1_rejects) return Verdict{Kind::rejected_input, err_line};
  return Verdict{Kind::runtime_error,
                 "exit status " + std::to_string(run.exit_code) + (err_line.empty() ? "" : ": " + err_line)};
}

// The verdict of an answer compared with the expected one.
inline Verdict compared(const Comparison& c) {
  if (c.same_bytes) return {Kind::accepted, ""};
  if (c.same_tokens)
    return {Kind::accepted, c.within_tolerance ? "numbers within the tolerance" : "only white space differs"};
  return {Kind::wrong_answer, c.difference};
}

// The verdict of a test whose input must be rejected, where the run ended well: exit status 1,
// one line on standard error that holds `wanted` (the test's text; empty: any), no answer.
// `err` is the start of standard error, `one_line` whether the whole of it is one line.
inline Verdict rejection(const Run& run, const std::string& err, bool one_line, bool answered,
                         const std::string& wanted) {
  if (run.exit_code == 0) return {Kind::wrong_answer, "exit status 0 where the input must be rejected"};
  if (!one_line) return {Kind::wrong_answer, "the rejection is not one line on standard error"};
  std::string line = first_line(err);
  if (answered) return {Kind::wrong_answer, "rejected but left an answer: " + line};
  if (line.find(wanted) == std::string::npos)
    return {Kind::wrong_answer, line + " (expected it to say '" + wanted + "')"};
  return {Kind::accepted, line};
}

// An output validator's word: exit status 42 accepts, 43 refuses, anything else is the judge's
// failure, not the program's. `message` is its judgemessage.txt, `err_line` its last line of
// standard error.
inline Verdict checked(const Run& run, const std::string& message, const std::string& err_line) {
  if (run.start_errno == 0 && run.stopped == Stop::none && run.signal == 0) {
    if (run.exit_code == 42) return {Kind::accepted, message};
    if (run.exit_code == 43) return {Kind::wrong_answer, message};
  }
  std::optional<Verdict> how = ending(run, err_line, false);
  std::string why = how ? how->note : "exit status 0";
  if (how && how->kind != Kind::runtime_error) why = kind_name(how->kind) + (how->note.empty() ? "" : ", " + how->note);
  return {Kind::judge_error, "checker: " + why + ", not 42 or 43"};
}

}  // namespace judge
