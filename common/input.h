// The input streamed through one 64 KiB buffer, refilled only when every byte in it is taken and
// another is wanted: white space, words, lines and runs of bytes, from a file, a FIFO whose writer
// waits, or a device. O(1) per byte.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vector_twins.h"

namespace taskfile {

// What an item is: a line (without its line end), or a word (a run of non-space bytes).
enum class Items { lines, words };

class Input {
 public:
  static constexpr std::size_t kBlock = 1 << 16;

  // Room before the buffer, so that the 16 bytes ending with any byte of it can be loaded.
  static constexpr std::size_t kFront = 16;
  static_assert(kReadsBefore <= kFront, "a token's 16 bytes may start before the buffer");
  explicit Input(int fd) : fd_(fd) {
    struct stat st;
    never_waits_ = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    // Only the room in front is ever read before a read fills it; the block is left unfilled so
    // that its pages cost nothing until input lands there.
    std::memset(storage_, 0, kFront);
  }

  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The errno of a failed read, after which the input ends; 0 while none failed.
  int error() const { return error_; }

  // True at the end of the input. Reads only when the buffer is empty: a byte is wanted then.
  bool at_end() {
    if (pos_ == end_ && !eof_) refill();
    return pos_ == end_;
  }

  // The next byte without taking it, or -1 at the end of the input.
  int peek() { return at_end() ? -1 : static_cast<unsigned char>(buf_[pos_]); }

  // Whether a next byte is there without waiting: in the buffer, or in a file that never waits.
  bool at_hand() { return pos_ < end_ || (never_waits_ && !at_end()); }

  // The bytes in the buffer not yet taken (the kFront bytes before the buffer may be read too), and
  // taking k of them.
  const char* next() const { return buf_ + pos_; }
  std::size_t ready() const { return end_ - pos_; }
  void take(std::size_t k) { pos_ += k; }

  // Skips white space; false when the input ends first.
  bool skip_space() {
    for (;;) {
      while (pos_ < end_ && is_space(buf_[pos_])) ++pos_;
      if (pos_ < end_) return true;
      if (eof_) return false;
      refill();
    }
  }

  // The next item, passed on as it arrives, a stretch at a time, to chunk(const char*, size); its
  // length is returned, counted up to most + 1 at the longest, where reading stops. A line's
  // carriage return before its line end is passed on but not counted; no line at the end of the
  // input is an empty one.
  template <class Chunk>
  std::size_t item(Items kind, std::size_t most, Chunk&& chunk) {
    if (kind == Items::lines) return line(most, chunk);
    return skip_space() ? take_until(most, Fast::word_end, chunk) : 0;
  }

  // The same, the item's first `keep` bytes kept in out[0..keep).
  std::size_t item(Items kind, std::size_t most, char* out, std::size_t keep) {
    std::size_t kept = 0;
    return item(kind, most, [&](const char* p, std::size_t k) {
      if (kept < keep) std::memcpy(out + kept, p, std::min(k, keep - kept));
      kept += k;
    });
  }

  // Passes the next bytes, `count` at most, as they arrive, to chunk(const char*, size); returns
  // how many there were (fewer than count only at the end of the input).
  template <class Chunk>
  std::size_t bytes(std::size_t count, Chunk&& chunk) {
    const auto to_the_end = [](const char*, const char* end) { return end; };
    return count ? take_until(count - 1, to_the_end, chunk) : 0;
  }

 private:
  // Reads once more into the emptied buffer: called only when every byte in it is taken, so that a
  // read is made only for a byte that is wanted. A failed read ends the input.
  void refill() {
    ssize_t got;
    while ((got = ::read(fd_, buf_, kBlock)) < 0 && errno == EINTR) {
    }
    pos_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    eof_ = got <= 0;
    if (got < 0) error_ = errno;
  }

  template <class Chunk>
  std::size_t line(std::size_t most, Chunk& chunk) {
    if (at_end()) return 0;
    auto line_end = [](const char* p, const char* end) {
      const void* lf = std::memchr(p, '\n', end - p);
      return lf ? static_cast<const char*>(lf) : end;
    };
    std::size_t length = take_until(most + 1, line_end, chunk);
    // Too long whatever follows (no carriage return left that the line end would drop): no byte
    // after it is waited for.
    if (length > most + 1 || (length == most + 1 && last_ != '\r')) return most + 1;
    bool ended = peek() == '\n';
    if (ended) ++pos_;
    if (length > 0 && (ended || at_end()) && last_ == '\r') --length;
    return std::min(length, most + 1);
  }

  // Takes bytes up to where stop(p, end) says the item ends, handing each stretch to chunk and
  // counting up to `most` + 1; the last byte taken stays in last_.
  template <class Stop, class Chunk>
  std::size_t take_until(std::size_t most, Stop stop, Chunk& chunk) {
    std::size_t length = 0;
    for (;;) {
      if (pos_ == end_ && (eof_ || (refill(), pos_ == end_))) return length;
      const char* p = buf_ + pos_;
      std::size_t k = std::min<std::size_t>(stop(p, buf_ + end_) - p, most + 1 - length);
      if (k > 0) {
        chunk(p, k);
        last_ = p[k - 1];
      }
      length += k;
      pos_ += k;
      if (length > most || pos_ < end_) return length;
    }
  }

  int fd_, error_ = 0;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool never_waits_ = false;  // a regular file or a block device, whose reads return at once
  char last_ = 0;
  char storage_[kFront + kBlock];
  char* const buf_ = storage_ + kFront;
};

}  // namespace taskfile
