// The task-file frame of every program: the command line, binding "<task>.in" and
// "<task>.out" (or given paths), strict reading, one-line rejections with exit status 1 and an
// empty output, the answer written with every failure checked. O(1) per byte, 64 KiB of
// buffer. Checked black-box in tests/ and in tests/taskfile_test.cpp.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "answer_file.h"
#include "bytes.h"
#include "input.h"

namespace taskfile {

// Thrown instead of exiting when the frame is built for in-process fuzzing.
struct Rejected : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An item's name for a message: a string, or a function that builds it only when needed, so
// that reading a million elements builds no strings.
template <class Item>
std::string name_of(const Item& item) {
  if constexpr (std::is_invocable_v<const Item&>) {
    return item();
  } else {
    return std::string(item);
  }
}

// Where a run reads and writes: the task files by default, or the paths of --input and
// --output, "-" naming standard input or output.
struct Files {
  std::string input, output;
  bool out_closed = false;  // standard output was closed when the run started
};

// A path as a message shows it.
inline std::string path_name(const std::string& path, const char* stream) {
  return path == "-" ? std::string(stream) : shown(path, 4096);
}

class Task {
 public:
  // Opens the input, then creates or empties the output, as the task's binding does; either
  // failure ends the run through reject. The output is emptied even when the input is
  // missing, so an old answer never outlives a failed run; but an output that is the input
  // file itself, by any name or descriptor, is never touched: it is refused, or when the
  // input cannot be opened, that is reported.
  Task(const char* program, const Files& files)
      : program_(program), in_name_(path_name(files.input, "standard input")),
        out_name_(path_name(files.output, "standard output")),
        fd_(files.input == "-" ? ::fcntl(0, F_DUPFD_CLOEXEC, 3) : ::open(files.input.c_str(), O_RDONLY | O_CLOEXEC)),
        in_error_(fd_ < 0 ? errno : 0), input_(fd_, &Task::read_failed, this) {
    const bool output_is_input = same_file(files);
    if (output_is_input && !in_error_)
      fail(out_name_, "is the input file too; the answer would overwrite the instance");
    // An output that is the input is left as it is: the input could not be opened then,
    // which is reported next.
    const int out_error = output_is_input ? 0 : open_output(files);
    if (in_error_) fail(in_name_, std::string("cannot open for reading: ") + std::strerror(in_error_));
    if (out_error) fail(out_name_, std::string("cannot open for writing: ") + std::strerror(out_error));
  }

  ~Task() {
    if (fd_ >= 0) ::close(fd_);
  }

  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  Input& in() { return input_; }

  // Ends the run: "<program>: <input file>: <what>" on standard error, exit status 1.
  [[noreturn]] void reject(const std::string& what) { fail(in_name_, what); }

  // Ends the run for a wrong byte: "<item> has '<byte>' at position <k> (counting from 1),
  // expected <what>", with `index` counted from 0 and shown from 1, as every message counts.
  [[noreturn]] void reject_byte(const std::string& item, char byte, std::uint64_t index, const std::string& expected) {
    reject(item + " has '" + shown(std::string_view(&byte, 1)) + "' at position " + std::to_string(index + 1) +
           " (counting from 1), expected " + expected);
  }

  // Ends the run for an item shorter than it must be, in one wording for every program:
  // "<item> has <found> <unit>s, fewer than <needed>" (no s for one).
  [[noreturn]] void reject_short(const std::string& item, std::uint64_t found, const std::string& unit,
                                 const std::string& needed) {
    reject(item + " has " + std::to_string(found) + " " + unit + (found == 1 ? "" : "s") + ", fewer than " + needed);
  }

  // The next token as an integer in lo..hi; false at the end of the input. Anything else ends
  // the run naming the item, the token and what was expected.
  template <class Item>
  bool next_int(int& value, const Item& item, int lo, int hi) {
    std::int64_t quick;
    if (!input_.quick_int(quick)) return next_int_slowly(value, item, lo, hi);
    if (quick < lo || quick > hi) reject_range(name_of(item), std::to_string(quick), lo, hi);
    value = static_cast<int>(quick);
    return true;
  }

  // Up to `count` integer tokens in lo..hi into out[0..count); item(k) names the k-th (from
  // 0) for a message. Returns how many there were before the end of the input.
  template <class Item>
  std::uint64_t read_ints(int* out, std::uint64_t count, const Item& item, int lo, int hi) {
    std::uint64_t got = 0;
    while (got < count) {
      got += input_.quick_ints(out + got, count - got, lo, hi);
      if (got == count) break;
      auto name = [&item, got] { return item(got); };
      if (!next_int(out[got], name, lo, hi)) break;
      ++got;
    }
    return got;
  }

  // The next token as an integer in lo..hi, or the run ends naming the item.
  template <class Item>
  int read_int(const Item& item, int lo, int hi) {
    int value = 0;
    if (!next_int(value, item, lo, hi)) reject(name_of(item) + " is missing, expected an integer");
    return value;
  }

  // The next word, or line (its line end dropped; none at the end of the input gives an
  // empty line): its first `keep` bytes go to out[0..keep), and its whole length is
  // returned. One longer than `most` ends the run as soon as that is passed.
  template <class Item>
  std::size_t read_word(const Item& item, char* out, std::size_t keep, std::size_t most) {
    std::size_t length = input_.word(out, keep, most);
    if (length > most) reject_length(name_of(item), most);
    return length;
  }

  template <class Item>
  std::size_t read_line(const Item& item, char* out, std::size_t keep, std::size_t most) {
    std::size_t length = 0;
    input_.line(out, length, keep, most);
    if (length > most) reject_length(name_of(item), most);
    return length;
  }

  // The next word or line, handed a stretch at a time to chunk(const char*, size) as it
  // arrives instead of being stored; its length and the rule for `most` as for read_word
  // and read_line (a line's carriage return before its line end is passed on, not counted).
  template <class Item, class Chunk>
  std::size_t read_word_chunks(const Item& item, std::size_t most, Chunk&& chunk) {
    std::size_t length = input_.word_chunks(most, chunk);
    if (length > most) reject_length(name_of(item), most);
    return length;
  }

  template <class Item, class Chunk>
  std::size_t read_line_chunks(const Item& item, std::size_t most, Chunk&& chunk) {
    std::size_t length = 0;
    input_.line_chunks(length, most, chunk);
    if (length > most) reject_length(name_of(item), most);
    return length;
  }

  // Writes and closes the output; a run never ends well without its whole answer there.
  void answer(std::string_view text) {
    if (int err = out_.write(text)) fail(out_name_, std::string("cannot write the answer: ") + std::strerror(err));
  }

 private:
  // Whatever quick_int could not decide: refills, long tokens, and every rejection.
  template <class Item>
  bool next_int_slowly(int& value, const Item& item, int lo, int hi) {
    IntToken tok = input_.int_token();
    if (tok.kind == IntToken::ok && tok.value >= lo && tok.value <= hi) {
      value = static_cast<int>(tok.value);
      return true;
    }
    if (tok.kind == IntToken::missing) return false;
    if (tok.kind == IntToken::not_integer) reject(name_of(item) + " is '" + shown(tok.text) + "', expected an integer");
    if (tok.kind == IntToken::too_long)
      reject(name_of(item) + " is '" + shown(tok.text) + "', expected an integer of at most " +
             std::to_string(Input::kLongestInteger) + " bytes");
    reject_range(name_of(item), tok.kind == IntToken::ok ? std::to_string(tok.value) : shown(tok.text), lo, hi);
  }

  [[noreturn]] void reject_range(const std::string& item, const std::string& found, int lo, int hi) {
    reject(item + " = " + found + " is out of range, expected " + std::to_string(lo) + " to " + std::to_string(hi));
  }

  // Opens the output empty, or takes standard output for "-" as it stands; errno when that
  // fails.
  int open_output(const Files& files) {
    if (files.output != "-") return out_.open(files.output);
    return files.out_closed ? EBADF : out_.hand(1);
  }

  // Whether the output is the input's regular file: the input as opened (or, when it could
  // not be, as named) against the output as named, or standard output for "-".
  bool same_file(const Files& files) const {
    struct stat in_st, out_st;
    // A path that could not be opened is looked up without trailing slashes ("in/" names "in").
    std::string named = files.input;
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    bool in_known = fd_ >= 0 ? ::fstat(fd_, &in_st) == 0 : files.input != "-" && ::stat(named.c_str(), &in_st) == 0;
    bool out_known = files.output == "-" ? !files.out_closed && ::fstat(1, &out_st) == 0
                                         : ::stat(files.output.c_str(), &out_st) == 0;
    return in_known && out_known && S_ISREG(in_st.st_mode) && in_st.st_dev == out_st.st_dev &&
           in_st.st_ino == out_st.st_ino;
  }

  [[noreturn]] void reject_length(const std::string& item, std::size_t most) {
    reject(item + " has more than " + std::to_string(most) + " bytes");
  }

  static void read_failed(void* self, int err) {
    Task* task = static_cast<Task*>(self);
    task->fail(task->in_name_, std::string("cannot read: ") + std::strerror(err));
  }

  [[noreturn]] void fail(const std::string& file, const std::string& what) {
    out_.abandon();
    std::string message = program_ + ": " + file + ": " + what;
#ifdef TASKFILE_FUZZING
    throw Rejected(message);
#else
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
#endif
  }

  std::string program_, in_name_, out_name_;
  int fd_;
  int in_error_;
  Input input_;
  AnswerFile out_;
};

#ifndef CONTEST_BATCH_VERSION
#define CONTEST_BATCH_VERSION "unknown"
#endif

// What a program's --help (and so its manual page) says of it. The texts are sentences whose
// lines end in '\n' but for the last; --help indents them.
struct About {
  const char* program;   // its name
  const char* word;      // its task word, which names its files
  const char* computes;  // one sentence on what it computes
  const char* input;     // what the input file holds, in a few lines
  const char* answer;    // what the answer is and how it is written
};

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no file the run
// opens takes one of them and no message lands in it; true when descriptor 1 was closed.
inline bool open_standard_descriptors() {
  bool out_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    out_closed |= fd == 1;
    // The lowest free descriptor is taken, and the ones below fd are open by now.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::exit(1);
  }
  return out_closed;
}

// Writes the text to standard output for --help and --version; 0, or 1 with a line on
// standard error when it cannot be written.
inline int print_info(const About& about, const std::string& text, bool out_closed) {
  errno = out_closed ? EBADF : 0;
  bool ok = !out_closed && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  ok = ok && std::fflush(stdout) == 0;
  if (ok) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", about.program, std::strerror(errno ? errno : EIO));
  return 1;
}

// A usage error: one line on standard error naming the argument, exit status 2.
inline int usage_error(const About& about, const std::string& what) {
  std::fprintf(stderr, "%s: %s (see --help)\n", about.program, what.c_str());
  return 2;
}

// A text of About, every line indented by two blanks.
inline std::string indented(const char* text) {
  std::string out = "  ";
  for (const char* p = text; *p; ++p) out += *p == '\n' ? std::string("\n  ") : std::string(1, *p);
  return out + "\n";
}

// The text of --help. docs/help_to_man.sh turns it into the manual page, reading a line that
// ends in ':' as a heading and an indented one whose text starts with '-' as an option, its
// description after two blanks.
inline std::string help_text(const About& about) {
  const std::string program = about.program, in = std::string(about.word) + ".in",
                    out = std::string(about.word) + ".out";
  std::string help = "Usage: " + program + " [--input PATH] [--output PATH] [--] | --help | --version\n";
  help += std::string(about.computes) + "\n\nInput:\n" + indented(about.input) + "Answer:\n" + indented(about.answer);
  help += "Files:\n  Without arguments, run in the directory that holds " + in + ": reads the instance\n";
  help += "  from it and writes the answer to " + out + " there.\n";
  help += "Options:\n";
  help += "  --input PATH, --input=PATH    read the instance from PATH instead of " + in + "\n";
  help += "  --output PATH, --output=PATH  write the answer to PATH instead of " + out + "\n";
  help += "  -                             as PATH: standard input or standard output\n";
  help += "  --                            ends the options; no argument may follow it\n";
  help += "  -h, --help                    print this help and exit\n";
  help += "  --version                     print the name and version and exit\n";
  help += "Messages:\n  A rejection is one line on standard error, <program>: <file>: <what is wrong>.\n";
  help += "  Positions and element numbers in it count from 1.\n";
  help += "Exit status:\n  0 when the answer is written; 1 when the input is rejected or a file cannot be read\n";
  help += "  or written, with one line on standard error and no answer; 2 for a wrong argument.\n";
  return help;
}

// Whether arg is the option itself or the option with "=PATH" joined to it.
inline bool names_option(const std::string& arg, const std::string& option) {
  return arg.compare(0, option.size(), option) == 0 && (arg.size() == option.size() || arg[option.size()] == '=');
}

// --input and --output, in the forms "--input PATH" and "--input=PATH": the path taken at
// argv[k] (k moves past a separate path), or a usage error's exit status, which names the
// argument as given, one empty path or a missing one alike.
inline int take_path(const About& about, int argc, char** argv, int& k, const std::string& option, bool& given,
                     std::string& path) {
  const std::string arg = argv[k];
  const bool joined = arg.size() > option.size();  // "--input=..."
  if (given) return usage_error(about, "'" + option + "' is given twice");
  const char* value = joined ? argv[k] + option.size() + 1 : k + 1 < argc ? argv[k + 1] : "";
  if (!*value)
    return usage_error(about,
                       "'" + (joined ? shown(arg) : option) + "' needs a path, or - for standard " + option.substr(2));
  given = true;
  path = value;
  if (!joined) ++k;
  return -1;
}

// The command line: none runs the program on the task files; --input PATH and --output PATH
// (each once, also as --input=PATH, "-" for standard input or output) run it on those
// instead, and "--" ends the options, after which nothing may follow, as a program takes no
// operands. --help (or -h) prints the usage on standard output and --version the name and
// version, both alone, with exit status 0 (1 when they cannot be written); anything else gets
// one line on standard error naming the argument, exit status 2. Returns -1 to run, else the
// exit status.
inline int command_line(const About& about, int argc, char** argv, Files& files) {
  const std::string word = about.word;
  files.input = word + ".in";
  files.output = word + ".out";
  bool input_given = false, output_given = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      if (argc > 2)
        return usage_error(about, "'" + arg + "' goes alone, found '" + shown(argv[k == 1 ? 2 : 1]) + "' beside it");
      if (arg == "--version")
        return print_info(about, std::string(about.program) + " " + CONTEST_BATCH_VERSION + "\n", files.out_closed);
      return print_info(about, help_text(about), files.out_closed);
    }
    if (names_option(arg, "--input") || names_option(arg, "--output")) {
      const bool is_input = arg[2] == 'i';
      int status = take_path(about, argc, argv, k, is_input ? "--input" : "--output",
                             is_input ? input_given : output_given, is_input ? files.input : files.output);
      if (status >= 0) return status;
      continue;
    }
    // What follows "--" would be an operand, and no program takes one.
    if (arg == "--" && k + 1 < argc) return usage_error(about, "unexpected argument '" + shown(argv[k + 1]) + "'");
    if (arg != "--") return usage_error(about, "unexpected argument '" + shown(arg) + "'");
  }
  return -1;
}

// A program's whole run: makes sure the standard descriptors are open, handles the command
// line, binds the task files, then runs body(task). Running out of memory anywhere is a
// rejection like any other.
template <class Body>
int run(const About& about, int argc, char** argv, Body&& body) {
  // A reader that has gone, or a file-size limit, makes the answer's write fail, reported
  // like any other failure, instead of ending the run without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  Files files;
  files.out_closed = open_standard_descriptors();
  if (int status = command_line(about, argc, argv, files); status >= 0) return status;
  Task task(about.program, files);
  try {
    body(task);
  } catch (const std::bad_alloc&) {
    task.reject("not enough memory for the instance");
  }
  return 0;
}

}  // namespace taskfile
