// What both programs of the substitution task read first, in one call: the 26 letters of the substitution, n, and the
// first n bytes of the first text, the items taken as lines or as words. O(n) time, memory for the kept text. Checked
// through tests/cycle_test.cpp.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "big_buffer.h"
#include "task.h"

namespace taskfile {

struct SubstitutionHead {
  char substitution[26];           // the letters a-z that replace a, b, ..., z
  int n = 0;                       // when at most 0, nothing after it was read
  big_buffer::Vector<char> first;  // the first text's first n bytes
  std::string_view text() const { return {first.data(), first.size()}; }
};
// Reads the head into `head`. Items longer than `most` bytes, a substitution of fewer than 26 bytes or with any other
// byte than a-z, and a first text shorter than n end the run.
inline void read_substitution_head(Task& task, Items items, std::size_t most, SubstitutionHead& head) {
  std::size_t length = task.read_item(items, "the substitution", head.substitution, 26, most);
  if (length < 26) task.reject_short("the substitution", length, "byte", "26");
  if (std::size_t k = first_outside({head.substitution, 26}, 'a', 'z'); k != std::string_view::npos)
    task.reject_byte("the substitution", head.substitution[k], k, "a letter a-z");
  head.n = task.read_int("n", INT_MIN, INT_MAX);
  if (head.n <= 0) return;
  // The first text starts after the white space that follows n, so it may stand on n's line.
  task.in().skip_space();
  head.first.resize(std::min<std::size_t>(static_cast<std::size_t>(head.n), most));
  length = task.read_item(items, "the first text", head.first.data(), head.first.size(), most);
  if (length < static_cast<std::size_t>(head.n))
    task.reject_short("the first text", length, "byte", "n = " + std::to_string(head.n));
}

}  // namespace taskfile
