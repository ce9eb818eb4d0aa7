// The judge's report in three forms behind one interface: the table for people, one JSON document
// for the run and JUnit XML for CI, a stress run's plan (seed, generator, reference) among their
// settings. main.cpp calls it per folder, test and total; each form escapes what it cannot hold.
// Linear in the report's size; checked by tests/judge/judge_report_test and judge_stress_test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "options.h"
#include "run_child.h"
#include "test_list.h"
#include "verdict.h"

namespace judge {

// A folder's tests so far.
struct Totals {
  std::map<Kind, int> count;
  std::size_t done = 0;
  double cpu_ms = 0;
  long peak_kib = 0;
  bool peak_at_most = false;
};

// What a stress run judges beside the rest: where its instances and the sure answers come from,
// and the seed that repeats it.
struct StressPlan {
  std::uint64_t seed = 0;
  std::size_t instances = 0;
  std::string generator, reference;  // their file names; the task's own generator as "built-in TASK"
  std::vector<std::string> generator_command, reference_command;  // their words as given; none: the task's own
};

// What the whole run is judged with, as the report states it.
struct Settings {
  std::string program;               // PROGRAM's file name
  std::vector<std::string> command;  // PROGRAM or COMMAND as given, then its arguments
  Limits limits;
  bool stdio = false;
  std::string task;                  // empty with --stdio and no --task
  std::vector<std::string> checker;  // the output validator's words as given; empty: none
  std::optional<double> float_tolerance;
  bool sandbox = false;
  std::size_t jobs = 1;              // tests judged side by side
  std::size_t folders = 0;           // the report ends after the last one's total
  std::optional<StressPlan> stress;  // a stress run's, in place of the folders' tests
};

// One form of the report. Each call writes what it can to standard output; the caller flushes
// and checks it. `verdict` is null for the test an interrupt cut short, `run` null where the
// program did not run; after an interrupted total nothing more is called.
class Report {
 public:
  virtual ~Report() = default;
  virtual void folder(const std::string& dir, const std::vector<Test>& tests) = 0;
  virtual void test(const std::string& name, const Verdict* verdict, const Run* run) = 0;
  virtual void total(const Totals& totals, bool interrupted) = 0;
};

namespace report {

// Text with every byte that is not printable ASCII as \xNN, as the table shows names and notes.
inline std::string printable(const std::string& text, std::size_t room) {
  std::string shown = detail::shown(text, room);
  return shown.substr(1, shown.size() - 2);
}

// The length of the well-formed UTF-8 sequence at `text[i]` (overlong forms, surrogates and
// code points past U+10FFFF are none), 0 where there is none.
inline std::size_t utf8_at(const std::string& text, std::size_t i) {
  auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  unsigned c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0) return 0;
  // The second byte's range narrows after E0, ED, F0 and F4; the others are 80..BF.
  unsigned lo = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80, hi = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return n;
}

inline std::string hex2(unsigned c) {
  static const char digits[] = "0123456789abcdef";
  return {digits[(c >> 4) & 15], digits[c & 15]};
}

// A JSON string: '"' and '\' escaped, control bytes and DEL as \u00XX, valid UTF-8 as it is,
// and a byte that is not as \u00XX too (so read back it is the code point of that number).
inline std::string json(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = utf8_at(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (n == 1 && c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    } else if (n > 1) {
      out.append(text, i, n);
      i += n;
      continue;
    } else {
      out += "\\u00" + hex2(c);
    }
    ++i;
  }
  return out + "\"";
}

// Text for an XML 1.0 attribute: the five markup bytes as entities, and what XML cannot hold
// (control bytes, line ends among them, DEL, U+FFFE, U+FFFF, bytes that are not UTF-8) as \xNN.
inline std::string xml(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = utf8_at(text, i);
    bool nonchar = n == 3 && c == 0xef && static_cast<unsigned char>(text[i + 1]) == 0xbf &&
                   static_cast<unsigned char>(text[i + 2]) >= 0xbe;
    if (n > 1 && !nonchar) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&apos;";
    } else if (n == 1 && c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + hex2(c);
    }
    ++i;
  }
  return out;
}

// A number as printf writes it with `format`, in the C locale the judge keeps.
inline std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The shortest %g form that reads back as the same double.
inline std::string exact(double value) {
  for (int digits = 15;; ++digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (digits == 17 || std::strtod(text, nullptr) == value) return text;
  }
}

inline std::string mib(long kib) { return number("%.1f", static_cast<double>(kib) / 1024.0); }

// The table, as the judge has always printed it: a header line, a row a test, a total.
class Table : public Report {
 public:
  explicit Table(const Settings& s) : s_(s) {
    shown_ = s.program;
    for (std::size_t i = 1; i < s.command.size(); ++i) shown_ += " " + s.command[i];
  }

  void folder(const std::string& dir, const std::vector<Test>& tests) override {
    const Limits& l = s_.limits;
    std::string through = s_.stdio ? "standard input and output" : "task " + s_.task;
    // What changes how the answers are judged, or where the program runs, is said after the limits.
    std::string also;
    if (l.output_mib != Limits().output_mib) also += ", output " + std::to_string(l.output_mib) + " MiB";
    if (!s_.checker.empty()) also += ", checker " + whole(std::filesystem::path(s_.checker[0]).filename().string());
    if (s_.float_tolerance) also += number(", float tolerance %g", *s_.float_tolerance);
    if (s_.sandbox) also += ", in a sandbox";
    if (s_.jobs > 1) also += ", " + std::to_string(s_.jobs) + " side by side";
    std::printf("judge: %s on %s, %s, %zu %s, CPU %ld ms, wall %ld ms, memory %ld MiB%s\n", whole(shown_).c_str(),
                whole(dir).c_str(), whole(through).c_str(), tests.size(), tests.size() == 1 ? "test" : "tests",
                l.time_ms, l.time_ms * l.wall_factor, l.memory_mib, also.c_str());
    // The name column only widens, folder after folder, as the table has always had it.
    for (const Test& t : tests) width_ = std::max<int>(width_, static_cast<int>(printable(t.name, 200).size()));
    std::printf("%-*s  %-21s %7s %9s\n", width_, "test", "verdict", "CPU ms", "peak MiB");
  }

  void test(const std::string& name, const Verdict* verdict, const Run* run) override {
    char cpu[32] = "-", mem[32] = "-";
    if (run) {
      std::snprintf(cpu, sizeof cpu, "%.0f", run->cpu_ms);
      std::snprintf(mem, sizeof mem, "%s%s", run->peak_at_most ? "<=" : "", mib(run->peak_kib).c_str());
    }
    std::string note = verdict ? verdict->note : "";
    std::printf("%-*s  %-21s %7s %9s%s%s\n", width_, printable(name, 200).c_str(),
                verdict ? kind_name(verdict->kind) : "interrupted", cpu, mem, note.empty() ? "" : "  ",
                printable(note, 200).c_str());
  }

  void total(const Totals& t, bool interrupted) override {
    std::size_t n = t.done;
    int accepted = t.count.count(Kind::accepted) ? t.count.at(Kind::accepted) : 0;
    std::string line =
        "total: " + std::to_string(n) + (n == 1 ? " test, " : " tests, ") + std::to_string(accepted) + " accepted";
    for (const auto& [kind, count] : t.count)
      if (kind != Kind::accepted) line += ", " + std::to_string(count) + " " + kind_name(kind);
    std::printf("%s; CPU %.0f ms in all, peak %s%s MiB%s\n", line.c_str(), t.cpu_ms, t.peak_at_most ? "<=" : "",
                mib(t.peak_kib).c_str(), interrupted ? "; interrupted" : "");
  }

 private:
  // A folder's name or a command in the header, whole: a line end in it cannot make a line.
  static std::string whole(const std::string& text) { return printable(text, text.size()); }

  Settings s_;
  std::string shown_;
  int width_ = 4;
};

// One JSON document for the run: the settings, then per folder its tests and totals, written
// as they come so that a long run's report grows with it; an interrupted total closes it.
class Json : public Report {
 public:
  explicit Json(const Settings& s) : s_(s) {}

  void folder(const std::string& dir, const std::vector<Test>&) override {
    std::string out;
    if (folders_ == 0) {
      const Limits& l = s_.limits;
      out = "{\n  \"program\": " + json(s_.program) + ",\n  \"command\": " + list(s_.command) +
            ",\n  \"limits\": {\"cpu_ms\": " + std::to_string(l.time_ms) +
            ", \"wall_ms\": " + std::to_string(l.time_ms * l.wall_factor) +
            ", \"memory_mib\": " + std::to_string(l.memory_mib) + ", \"output_mib\": " + std::to_string(l.output_mib) +
            "},\n  \"stdio\": " + flag(s_.stdio) + ",\n  \"task\": " + (s_.task.empty() ? "null" : json(s_.task)) +
            ",\n  \"checker\": " + (s_.checker.empty() ? "null" : list(s_.checker)) +
            ",\n  \"float_tolerance\": " + (s_.float_tolerance ? exact(*s_.float_tolerance) : "null") +
            ",\n  \"sandbox\": " + flag(s_.sandbox) +
            ",\n  \"jobs\": " + std::to_string(s_.jobs) + ",\n  \"stress\": " + stress() + ",\n  \"folders\": [\n";
    } else {
      out = ",\n";
    }
    ++folders_;
    tests_ = 0;
    out += "    {\"path\": " + json(dir) + ",\n     \"tests\": [";
    std::fputs(out.c_str(), stdout);
  }

  void test(const std::string& name, const Verdict* verdict, const Run* run) override {
    // The test an interrupt cut short has no verdict: the folder's total names it.
    if (!verdict) {
      if (!cut_short_) cut_short_ = name;
      all_cut_short_.push_back(name);
      return;
    }
    std::string out = tests_++ ? ",\n      " : "\n      ";
    out += "{\"name\": " + json(name) + ", \"verdict\": " + json(kind_name(verdict->kind)) +
           ", \"code\": " + json(kind_code(verdict->kind)) +
           ", \"cpu_ms\": " + (run ? number("%.0f", run->cpu_ms) : "null") +
           ", \"peak_mib\": " + (run ? mib(run->peak_kib) : "null") +
           ", \"peak_at_most\": " + (run ? flag(run->peak_at_most) : "null") + ", \"note\": " + json(verdict->note) +
           "}";
    std::fputs(out.c_str(), stdout);
  }

  void total(const Totals& t, bool interrupted) override {
    std::string out = tests_ ? "\n     ],\n" : "],\n";
    out += "     \"totals\": {\"tests\": " + std::to_string(t.done) + ", \"verdicts\": {";
    for (const KindWords& w : kKindWords) {
      auto it = t.count.find(w.kind);
      out += std::string(w.kind == Kind::accepted ? "" : ", ") + json(w.code) + ": " +
             std::to_string(it == t.count.end() ? 0 : it->second);
    }
    out += "}, \"cpu_ms\": " + number("%.0f", t.cpu_ms) + ", \"peak_mib\": " + mib(t.peak_kib) +
           ", \"peak_at_most\": " + flag(t.peak_at_most) + "},\n     " +
           (interrupted ? "\"interrupted_tests\": " + list(all_cut_short_) + ", " : "") +
           "\"interrupted\": " + flag(interrupted);
    if (interrupted) out += ", \"interrupted_test\": " + (cut_short_ ? json(*cut_short_) : "null");
    out += "}";
    if (interrupted || folders_ == s_.folders) out += "\n  ],\n  \"interrupted\": " + flag(interrupted) + "\n}\n";
    std::fputs(out.c_str(), stdout);
  }

 private:
  static std::string flag(bool b) { return b ? "true" : "false"; }
  static std::string list(const std::vector<std::string>& words) {
    std::string out = "[";
    for (std::size_t i = 0; i < words.size(); ++i) out += (i ? ", " : "") + json(words[i]);
    return out + "]";
  }
  // A stress run's plan, with the seed that repeats it; null for a run over folders.
  std::string stress() const {
    if (!s_.stress) return "null";
    const StressPlan& p = *s_.stress;
    return "{\"instances\": " + std::to_string(p.instances) + ", \"seed\": " + std::to_string(p.seed) +
           ", \"generator\": " + json(p.generator) +
           ", \"generator_command\": " + (p.generator_command.empty() ? "null" : list(p.generator_command)) +
           ", \"reference\": " + json(p.reference) + ", \"reference_command\": " + list(p.reference_command) + "}";
  }

  Settings s_;
  std::size_t folders_ = 0, tests_ = 0;
  std::optional<std::string> cut_short_;    // the first test an interrupt cut short
  std::vector<std::string> all_cut_short_;  // and all of them, several with --jobs
};

// JUnit XML: <testsuites> holding a <testsuite> per folder, each test a <testcase>. The suites'
// counts come before their cases, so the document is kept and written whole at its end.
class Junit : public Report {
 public:
  explicit Junit(const Settings& s) : s_(s) {}

  void folder(const std::string& dir, const std::vector<Test>&) override {
    dir_ = dir;
    cases_.clear();
    listed_ = failures_ = errors_ = skipped_ = 0;
    ++folders_;
  }

  void test(const std::string& name, const Verdict* verdict, const Run* run) override {
    ++listed_;
    cases_ += "    <testcase name=\"" + xml(name) + "\" classname=\"" + xml(dir_) + "\" time=\"" + seconds(run) + "\"";
    if (!verdict) {
      ++skipped_;
      cases_ += ">\n      <skipped message=\"interrupted\"/>\n    </testcase>\n";
      return;
    }
    Kind k = verdict->kind;
    if (k == Kind::accepted) {
      cases_ += "/>\n";
      return;
    }
    bool error = k == Kind::runtime_error || k == Kind::judge_error || k == Kind::unread || k == Kind::no_answer;
    ++(error ? errors_ : failures_);
    std::string message = kind_name(k) + (verdict->note.empty() ? "" : ": " + verdict->note);
    cases_ += std::string(">\n      <") + (error ? "error" : "failure") + " message=\"" + xml(message) + "\" type=\"" +
              kind_code(k) + "\"/>\n    </testcase>\n";
  }

  void total(const Totals& t, bool interrupted) override {
    // A stress run lists only its disagreement: its count of tests is the test cases it lists,
    // as the tools that read JUnit count them, and the instances judged are a property.
    std::size_t tests = s_.stress ? listed_ : t.done + skipped_;
    all_tests_ += tests;
    all_failures_ += failures_;
    all_errors_ += errors_;
    all_skipped_ += skipped_;
    all_ms_ += t.cpu_ms;
    suites_ += "  <testsuite name=\"" + xml(dir_) + "\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
               std::to_string(failures_) + "\" errors=\"" + std::to_string(errors_) + "\" skipped=\"" +
               std::to_string(skipped_) + "\" time=\"" + number("%.3f", t.cpu_ms / 1000.0) + "\">\n";
    // A stress run's plan as the suite's properties, so that the report says how to repeat it.
    std::string properties;
    auto property = [&](const std::string& name, const std::string& value) {
      properties += "<property name=\"" + name + "\" value=\"" + xml(value) + "\"/>";
    };
    if (const std::optional<StressPlan>& p = s_.stress) {
      property("seed", std::to_string(p->seed));
      property("instances", std::to_string(p->instances));
      property("judged", std::to_string(t.done));
      property("generator", joined(p->generator_command, p->generator));
      property("reference", joined(p->reference_command, p->reference));
    }
    if (interrupted) property("interrupted", "true");
    if (!properties.empty()) suites_ += "    <properties>" + properties + "</properties>\n";
    suites_ += cases_ + "  </testsuite>\n";
    if (!interrupted && folders_ < s_.folders) return;
    std::string name = s_.program;
    for (std::size_t i = 1; i < s_.command.size(); ++i) name += " " + s_.command[i];
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"judge: " + xml(name) +
                      "\" tests=\"" + std::to_string(all_tests_) + "\" failures=\"" + std::to_string(all_failures_) +
                      "\" errors=\"" + std::to_string(all_errors_) + "\" skipped=\"" + std::to_string(all_skipped_) +
                      "\" time=\"" + number("%.3f", all_ms_ / 1000.0) + "\">\n" + suites_ + "</testsuites>\n";
    std::fputs(out.c_str(), stdout);
  }

 private:
  static std::string seconds(const Run* run) { return number("%.3f", run ? run->cpu_ms / 1000.0 : 0.0); }
  // A command's words joined by blanks, or `none` where it has none.
  static std::string joined(const std::vector<std::string>& words, const std::string& none) {
    std::string out = words.empty() ? none : words[0];
    for (std::size_t i = 1; i < words.size(); ++i) out += " " + words[i];
    return out;
  }

  Settings s_;
  std::string dir_, cases_, suites_;
  std::size_t folders_ = 0, listed_ = 0, failures_ = 0, errors_ = 0, skipped_ = 0;
  std::size_t all_tests_ = 0, all_failures_ = 0, all_errors_ = 0, all_skipped_ = 0;
  double all_ms_ = 0;
};

}  // namespace report

inline std::unique_ptr<Report> make_report(Format format, const Settings& settings) {
  switch (format) {
    case Format::json:
      return std::make_unique<report::Json>(settings);
    case Format::junit:
      return std::make_unique<report::Junit>(settings);
    case Format::table:
      break;
  }
  return std::make_unique<report::Table>(settings);
}

}  // namespace judge
