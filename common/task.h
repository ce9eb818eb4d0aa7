// A program's task: its files bound, its items read strictly, and every failure one line
// "<program>: <file>: <what is wrong>" on standard error with exit status 1 and no answer left
// behind; the answer written with every failure checked. O(1) per byte besides the reading.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "binding.h"
#include "int_token.h"

namespace taskfile {

// Thrown instead of exiting when the frame is built for in-process fuzzing.
struct Rejected : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An item's name for a message: a string, or a function that builds it only when needed, so that
// reading a million elements builds no strings.
inline std::string name_of(const std::string& item) { return item; }
template <class Item>
auto name_of(const Item& item) -> decltype(item()) {
  return item();
}

// A path as a message shows it.
inline std::string path_name(const std::string& path, const char* stream) {
  return path == "-" ? std::string(stream) : shown(path, 4096);
}

class Task {
 public:
  // Opens the input, then creates or empties the output; either failure ends the run. The output is
  // emptied even when the input is missing, so an old answer never outlives a failed run; but an
  // output that is the input file itself, by any name or descriptor, is never touched: it is
  // refused, or when the input cannot be opened, that is reported.
  Task(const char* program, const Files& files)
      : program_(program), in_name_(path_name(files.input, "standard input")),
        out_name_(path_name(files.output, "standard output")), fd_(open_input(files)), in_error_(fd_ < 0 ? errno : 0),
        input_(fd_) {
    const bool same = output_is_input(fd_, files);
    if (same && !in_error_) fail(out_name_, "is the input file too; the answer would overwrite the instance");
    const int out_error = same ? 0 : open_output(out_, files);
    if (in_error_) fail(in_name_, std::string("cannot open for reading: ") + std::strerror(in_error_));
    if (out_error) fail(out_name_, std::string("cannot open for writing: ") + std::strerror(out_error));
  }

  ~Task() {
    if (fd_ >= 0) ::close(fd_);
  }

  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  Input& in() { return input_; }

  // Ends the run: "<program>: <input file>: <what>", or the failed read that cut the input short,
  // which is what went wrong then.
  [[noreturn]] void reject(const std::string& what) {
    if (input_.error()) fail(in_name_, std::string("cannot read: ") + std::strerror(input_.error()));
    fail(in_name_, what);
  }

  // Ends the run for a wrong byte: "<item> has '<byte>' at position <k> (counting from 1), expected
  // <what>", with `index` counted from 0 and shown from 1, as every message counts.
  [[noreturn]] void reject_byte(const std::string& item, char byte, std::uint64_t index, const std::string& expected) {
    reject(item + " has '" + shown(std::string_view(&byte, 1)) + "' at position " + std::to_string(index + 1) +
           " (counting from 1), expected " + expected);
  }

  // Ends the run for an item shorter than it must be, in one wording for every program: "<item> has
  // <found> <unit>s, fewer than <needed>" (no s for one).
  [[noreturn]] void reject_short(const std::string& item, std::uint64_t found, const std::string& unit,
                                 const std::string& needed) {
    reject(item + " has " + std::to_string(found) + " " + unit + (found == 1 ? "" : "s") + ", fewer than " + needed);
  }

  // The next token as an integer in lo..hi; false at the end of the input. Anything else ends the
  // run naming the item, the token and what was expected.
  template <class Item>
  bool next_int(int& value, const Item& item, int lo, int hi) {
    IntToken tok = read_int_token(input_);
    if (tok.kind == IntToken::ok && tok.value >= lo && tok.value <= hi) {
      value = static_cast<int>(tok.value);
      return true;
    }
    if (tok.kind == IntToken::missing) return false;
    const std::string name = name_of(item), found = "'" + shown(tok.text) + "', expected an integer";
    if (tok.kind == IntToken::not_integer) reject(name + " is " + found);
    if (tok.kind == IntToken::too_long)
      reject(name + " is " + found + " of at most " + std::to_string(kLongestInteger) + " bytes");
    reject(name + " = " + (tok.kind == IntToken::ok ? std::to_string(tok.value) : shown(tok.text)) +
           " is out of range, expected " + std::to_string(lo) + " to " + std::to_string(hi));
  }

  // Up to `count` integer tokens in lo..hi into out[0..count); item(k) names the k-th (from 0) for
  // a message. Returns how many there were before the end of the input.
  template <class Item>
  std::uint64_t read_ints(int* out, std::uint64_t count, const Item& item, int lo, int hi) {
    std::uint64_t got = 0;
    while (got < count) {
      got += read_int_blocks(input_, out + got, count - got, lo, hi);
      auto name = [&item, got] { return item(got); };
      if (got == count || !next_int(out[got], name, lo, hi)) break;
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

  // The next item (see Input::item), handed a stretch at a time to chunk(const char*, size) as it
  // arrives, or its first `keep` bytes kept in out[0..keep); its length is returned, and one longer
  // than `most` ends the run as soon as that is passed.
  template <class Item, class Chunk>
  std::size_t read_item_chunks(Items kind, const Item& item, std::size_t most, Chunk&& chunk) {
    return within(item, most, input_.item(kind, most, chunk));
  }

  template <class Item>
  std::size_t read_item(Items kind, const Item& item, char* out, std::size_t keep, std::size_t most) {
    return within(item, most, input_.item(kind, most, out, keep));
  }

  // Writes and closes the output; a run never ends well without its whole answer there.
  void answer(std::string_view text) {
    if (input_.error()) reject("");
    if (int err = out_.write(text)) fail(out_name_, std::string("cannot write the answer: ") + std::strerror(err));
  }

 private:
  template <class Item>
  std::size_t within(const Item& item, std::size_t most, std::size_t length) {
    if (length > most) reject(name_of(item) + " has more than " + std::to_string(most) + " bytes");
    return length;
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

}  // namespace taskfile
