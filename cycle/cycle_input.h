// What both cycle programs read, written once: the substitution, n, the first text (kept), and the
// second text, streamed against the first a stretch at a time, with the rejections of all four; the
// items taken as lines (cycle_timed) or as words (cycle_bounded). O(n) time, memory for the kept
// first text.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../common/big_buffer.h"
#include "../common/command_line.h"

namespace cycle {

using taskfile::Items;

// The longest item, in bytes: a text of 1,000,000 letters, and no other item longer.
constexpr std::size_t kLongestItem = 1000000;

// A first text longer than this is kept on one huge page: clearing that costs about what
// faulting in this many bytes one small page at a time does.
constexpr std::size_t kOnHugePage = std::size_t(128) << 10;

struct Head {
  char substitution[26];             // the letters a-z that replace a, b, ..., z
  std::uint8_t go[26];               // the same as 0-25: the substitution both solvers apply
  int n = 0;                         // when at most 0, nothing after it was read
  std::size_t kept = 0;              // the first text's bytes kept: its first n at most
  big_buffer::Vector<char> storage;  // holds them, from its start
  std::string_view first() const { return {storage.data(), kept}; }
};

// Reads the substitution, n and, when n is positive, the first text into `head`; false when n
// is at most 0, and then nothing after n is read. A substitution of fewer than 26 bytes or with
// any other byte than a-z, and a first text shorter than n, end the run.
inline bool read_head(taskfile::Task& task, Items items, Head& head) {
  std::size_t length = task.read_item(items, "the substitution", head.substitution, 26, kLongestItem);
  if (length < 26) task.reject_short("the substitution", length, "byte", "26");
  if (std::size_t k = taskfile::first_outside({head.substitution, 26}, 'a', 'z'); k != std::string_view::npos)
    task.reject_byte("the substitution", head.substitution[k], k, "a letter a-z");
  for (int k = 0; k < 26; ++k) head.go[k] = static_cast<std::uint8_t>(head.substitution[k] - 'a');
  head.n = task.read_int("n", INT_MIN, INT_MAX);
  if (head.n <= 0) return false;
  // The first text starts after the white space that follows n, so it may stand on n's line.
  task.in().skip_space();
  head.kept = std::min<std::size_t>(static_cast<std::size_t>(head.n), kLongestItem);
  head.storage.resize(head.kept <= kOnHugePage ? head.kept : std::max(head.kept, big_buffer::kHuge));
  length = task.read_item(items, "the first text", head.storage.data(), head.kept, kLongestItem);
  if (length < static_cast<std::size_t>(head.n))
    task.reject_short("the first text", length, "byte", "n = " + std::to_string(head.n));
  return true;
}

// Reads the second text, which is not stored: each stretch of its first n bytes, as it
// arrives, goes to meet(first, second) with the same stretch of the first text, when that is
// all letters a-z (else the run ends below). Then a second text shorter than n, and after that
// a first text with any other byte than a-z, end the run.
template <class Meet>
void read_second_text(taskfile::Task& task, Items items, const Head& head, Meet&& meet) {
  const std::string_view s = head.first();
  const std::size_t other = taskfile::first_outside(s, 'a', 'z');
  std::size_t at = 0;
  auto piece = [&](const char* p, std::size_t k) {
    std::string_view t(p, std::min(k, s.size() - at));
    if (other == std::string_view::npos) meet(s.substr(at, t.size()), t);
    at += t.size();
  };
  std::size_t length = task.read_item_chunks(items, "the second text", kLongestItem, piece);
  if (length < s.size()) task.reject_short("the second text", length, "byte", "n = " + std::to_string(head.n));
  if (other != std::string_view::npos) task.reject_byte("the first text", s[other], other, "a letter a-z");
}

}  // namespace cycle
