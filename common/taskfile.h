// The task-file frame of every program: binds "<task>.in" and "<task>.out" in the working
// directory, loads the input once, hands out tokens and lines, rejects bad input with one
// line on standard error and exit status 1, and writes the answer with every failure checked.
// Cost: one read of the input file, O(1) per byte handed out. Checked black-box in tests/
// (every program's rejection table, the hostile-input suite, unwritable output).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace taskfile {

// The white space of formatted stream input in the C locale.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A token as a message shows it: printable ASCII as it stands, any other byte as \xNN, and
// cut after 24 bytes, so that a message stays one short line whatever the input holds.
inline std::string shown(std::string_view tok) {
  constexpr std::size_t kMost = 24;
  std::string out;
  for (std::size_t i = 0; i < tok.size() && i < kMost; ++i) {
    unsigned char c = static_cast<unsigned char>(tok[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (tok.size() > kMost) out += "...";
  return out;
}

enum class IntRead { ok, not_integer, out_of_range };

// A whole token as a 32-bit int: an optional '+' or '-', then decimal digits only. One pass
// checks the digits and accumulates them; beyond ten significant digits nothing fits.
inline IntRead parse_int(std::string_view tok, int& value) {
  const char* p = tok.data();
  const char* end = p + tok.size();
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p == end) return IntRead::not_integer;
  while (p + 1 < end && *p == '0') ++p;
  bool too_long = end - p > 10;
  std::uint64_t magnitude = 0;
  for (; p < end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
    if (digit > 9) return IntRead::not_integer;
    magnitude = magnitude * 10 + digit;
  }
  if (too_long || magnitude > 2147483647u + std::uint64_t(negative)) return IntRead::out_of_range;
  std::int64_t exact = static_cast<std::int64_t>(magnitude);
  value = static_cast<int>(negative ? -exact : exact);
  return IntRead::ok;
}

// Hands out the loaded input from front to back.
class Cursor {
 public:
  explicit Cursor(std::string_view text = {}) : text_(text) {}

  void skip_space() {
    const char* p = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    while (p < end && is_space(*p)) ++p;
    pos_ = p - text_.data();
  }

  // The next run of non-space bytes; empty at the end of the input.
  std::string_view token() {
    const char* p = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    while (p < end && is_space(*p)) ++p;
    const char* start = p;
    while (p < end && !is_space(*p)) ++p;
    pos_ = p - text_.data();
    return std::string_view(start, p - start);
  }

  // The next token, and whether it is a 32-bit int (then in value). The usual short decimal
  // token is checked and converted in the same pass that finds its end; any other goes the
  // long way through parse_int.
  IntRead int_token(std::string_view& tok, int& value) {
    skip_space();
    const char* start = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    const char* p = start;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* digits = p;
    std::uint64_t magnitude = 0;
    unsigned digit = 0;
    while (p < end && p - digits <= 10 && (digit = static_cast<unsigned char>(*p) - 48u) <= 9) {
      magnitude = magnitude * 10 + digit;
      ++p;
    }
    if (p > digits && p - digits <= 10 && (p == end || is_space(*p))) {
      tok = std::string_view(start, p - start);
      pos_ = p - text_.data();
      if (magnitude > 2147483647u + std::uint64_t(negative)) return IntRead::out_of_range;
      std::int64_t exact = static_cast<std::int64_t>(magnitude);
      value = static_cast<int>(negative ? -exact : exact);
      return IntRead::ok;
    }
    tok = token();
    return parse_int(tok, value);
  }

  // What scanf's "%d" takes: white space skipped, then an optional sign and the digits that
  // follow it (possibly none), leaving the first other byte unread.
  std::string_view number_prefix() {
    skip_space();
    std::size_t start = pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // The bytes up to the next line feed, which is consumed and not included; false at the end
  // of the input. A last line without a line feed is a line like any other.
  bool line(std::string_view& out) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    out = text_.substr(pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    return true;
  }

  // Everything not yet handed out, left in place.
  std::string_view rest() const { return text_.substr(pos_); }

  std::size_t remaining() const { return text_.size() - pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Thrown instead of exiting when the frame is built for in-process fuzzing.
struct Rejected : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Task {
 public:
  // Binds the two files and loads the whole input; any failure ends the run through reject.
  Task(const char* program, const char* word)
      : program_(program), in_name_(std::string(word) + ".in"),
        out_name_(std::string(word) + ".out") {
    std::FILE* in = std::fopen(in_name_.c_str(), "rb");
    if (!in) fail(in_name_, std::string("cannot open for reading: ") + std::strerror(errno));
    out_.reset(std::fopen(out_name_.c_str(), "w"));
    if (!out_) {
      int err = errno;
      std::fclose(in);
      fail(out_name_, std::string("cannot open for writing: ") + std::strerror(err));
    }
    load(in);
  }

  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  Cursor& in() { return cursor_; }

  // Ends the run: "<program>: <input file>: <what>" on standard error, exit status 1.
  [[noreturn]] void reject(const std::string& what) { fail(in_name_, what); }

  // Ends the run for a wrong byte: "<item> has '<byte>' at position <k>, expected <what>",
  // counting positions from 1.
  [[noreturn]] void reject_byte(const std::string& item, std::string_view text, std::size_t index,
                                const std::string& expected) {
    reject(item + " has '" + shown(text.substr(index, 1)) + "' at position " + std::to_string(index + 1) +
           ", expected " + expected);
  }

  // A token as a 32-bit int, or the run ends naming the item.
  int to_int(std::string_view tok, const std::string& item) {
    int value = 0;
    IntRead read = parse_int(tok, value);
    if (read != IntRead::ok) reject_int(tok, read, item);
    return value;
  }

  // The next token as a 32-bit int; false at the end of the input. A token that is not one
  // ends the run naming the item; name() builds that name only then, so that reading a
  // million elements builds no strings.
  template <class Name>
  bool next_int(int& value, Name&& name) {
    std::string_view tok;
    IntRead read = cursor_.int_token(tok, value);
    if (tok.empty()) return false;
    if (read != IntRead::ok) reject_int(tok, read, name());
    return true;
  }

  // The next token as a 32-bit int, or the run ends naming the item.
  int read_int(const char* item) {
    int value = 0;
    if (!next_int(value, [item] { return std::string(item); }))
      reject(std::string(item) + " is missing, expected an integer");
    return value;
  }

  // Frees the loaded input once everything has been read from it.
  void release_input() {
    cursor_ = Cursor();
    data_.reset();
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
  [[noreturn]] void reject_int(std::string_view tok, IntRead read, const std::string& item) {
    if (read == IntRead::out_of_range)
      reject(item + " = " + shown(tok) + " is outside the 32-bit integer range");
    reject(item + " is '" + shown(tok) + "', expected an integer");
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

  // One buffer sized from the file's length, grown only if the file grows while it is read.
  void load(std::FILE* in) {
    std::error_code ec;
    std::uintmax_t hint = std::filesystem::file_size(in_name_, ec);
    std::size_t cap = ec ? 1 << 16 : static_cast<std::size_t>(hint) + 1;
    data_.reset(new char[cap]);
    std::size_t size = 0;
    for (;;) {
      size += std::fread(data_.get() + size, 1, cap - size, in);
      if (size < cap) break;
      std::unique_ptr<char[]> bigger(new char[cap * 2]);
      std::memcpy(bigger.get(), data_.get(), size);
      data_ = std::move(bigger);
      cap *= 2;
    }
    bool failed = std::ferror(in);
    int err = errno;
    std::fclose(in);
    if (failed) fail(in_name_, std::string("cannot read: ") + std::strerror(err));
    cursor_ = Cursor(std::string_view(data_.get(), size));
  }

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::string program_, in_name_, out_name_;
  std::unique_ptr<std::FILE, Closer> out_;
  std::unique_ptr<char[]> data_;
  Cursor cursor_;
};

}  // namespace taskfile
