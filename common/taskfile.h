// The task-file frame of every program: binds "<task>.in" and "<task>.out" in the working
// directory, reads the input strictly through the streaming Input, rejects bad input with
// one line on standard error and exit status 1, and writes the answer with every failure
// checked. A rejected run leaves the output file empty. Cost: O(1) per byte read, 64 KiB of
// buffer. Checked black-box in tests/ (every program's rejection table, the hostile-input
// suite, FIFOs, devices, sparse files, unwritable output) and in tests/taskfile_test.cpp.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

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

class Task {
 public:
  // Opens the input, then creates or empties the output, as the task's binding does; either
  // failure ends the run through reject. The output is emptied even when the input is
  // missing, so an old answer never outlives a failed run.
  Task(const char* program, const char* word)
      : program_(program), in_name_(std::string(word) + ".in"), out_name_(std::string(word) + ".out"),
        fd_(::open(in_name_.c_str(), O_RDONLY | O_CLOEXEC)), in_error_(fd_ < 0 ? errno : 0),
        input_(fd_, &Task::read_failed, this) {
    out_.reset(std::fopen(out_name_.c_str(), "w"));
    int out_error = errno;
    if (in_error_) fail(in_name_, std::string("cannot open for reading: ") + std::strerror(in_error_));
    if (!out_) fail(out_name_, std::string("cannot open for writing: ") + std::strerror(out_error));
  }

  ~Task() {
    if (fd_ >= 0) ::close(fd_);
  }

  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  Input& in() { return input_; }

  // Ends the run: "<program>: <input file>: <what>" on standard error, exit status 1.
  [[noreturn]] void reject(const std::string& what) { fail(in_name_, what); }

  // Ends the run for a wrong byte: "<item> has '<byte>' at position <k>, expected <what>",
  // with `index` counted from 0 and shown from 1.
  [[noreturn]] void reject_byte(const std::string& item, char byte, std::uint64_t index, const std::string& expected) {
    reject(item + " has '" + shown(std::string_view(&byte, 1)) + "' at position " + std::to_string(index + 1) +
           ", expected " + expected);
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

  // Writes, flushes and closes the output; a run never ends well without its whole answer.
  void answer(std::string_view text) {
    std::FILE* out = out_.release();
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fflush(out) == 0 && ok;
    int err = errno;
    ok = std::fclose(out) == 0 && ok;
    if (!ok && err == 0) err = errno;
    if (!ok) fail(out_name_, std::string("cannot write the answer: ") + std::strerror(err));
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

  [[noreturn]] void reject_length(const std::string& item, std::size_t most) {
    reject(item + " has more than " + std::to_string(most) + " bytes");
  }

  static void read_failed(void* self, int err) {
    Task* task = static_cast<Task*>(self);
    task->fail(task->in_name_, std::string("cannot read: ") + std::strerror(err));
  }

  [[noreturn]] void fail(const std::string& file, const std::string& what) {
    std::string message = program_ + ": " + file + ": " + what;
#ifdef TASKFILE_FUZZING
    throw Rejected(message);
#else
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
#endif
  }

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::string program_, in_name_, out_name_;
  int fd_;
  int in_error_;
  Input input_;
  std::unique_ptr<std::FILE, Closer> out_;
};

#ifndef CONTEST_BATCH_VERSION
#define CONTEST_BATCH_VERSION "unknown"
#endif

// What a program's --help says of it.
struct About {
  const char* program;   // its name
  const char* word;      // its task word, which names its files
  const char* computes;  // one sentence on what it computes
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

// The command line: none runs the program; --help (or -h) prints the usage on standard output
// and --version the name and version, both with exit status 0 (1 when they cannot be written);
// anything else gets one line on standard error and exit status 2. Only the run touches the
// task files.
inline int command_line(const About& about, int argc, char** argv, bool out_closed) {
  if (argc <= 1) return -1;
  std::string arg = argv[1];
  if (argc == 2 && (arg == "--help" || arg == "-h")) {
    const std::string word = about.word;
    std::string usage = std::string("Usage: ") + about.program + " [--help | --version]\n" + about.computes + "\n";
    usage += "Run without arguments in the directory that holds " + word + ".in: reads the instance from it and\n";
    usage += "writes the answer to " + word + ".out there.\n";
    usage += "Exit status: 0 when the answer is written; 1 when the input is rejected or a file cannot\n";
    usage += "be read or written, with one line on standard error and no answer; 2 for an argument.\n";
    return print_info(about, usage, out_closed);
  }
  if (argc == 2 && arg == "--version")
    return print_info(about, std::string(about.program) + " " + CONTEST_BATCH_VERSION + "\n", out_closed);
  std::fprintf(stderr, "%s: unexpected argument '%s', expected none (or --help, --version)\n", about.program,
               shown(argc == 2 ? arg : std::string(argv[1]) + " ...").c_str());
  return 2;
}

// A program's whole run: makes sure the standard descriptors are open, handles the command
// line, binds the task files, then runs body(task). Running out of memory anywhere is a
// rejection like any other.
template <class Body>
int run(const About& about, int argc, char** argv, Body&& body) {
  bool out_closed = open_standard_descriptors();
  if (int status = command_line(about, argc, argv, out_closed); status >= 0) return status;
  Task task(about.program, about.word);
  try {
    body(task);
  } catch (const std::bad_alloc&) {
    task.reject("not enough memory for the instance");
  }
  return 0;
}

}  // namespace taskfile
