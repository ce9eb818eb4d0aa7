// cycle_timed: reads a substitution line, n and two text lines from "maniac.in" and writes to
// "maniac.out" the least number of applications of the substitution that turns the first n
// letters of the first text into those of the second, or "-1" (timed_solve.h), each followed
// by a line end. n is an integer token; the first text starts after the white space that
// follows it, so it may stand on n's line. Only the first text is stored; the second is met
// as it is read. Checked in tests/cycle_test.cpp.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "../common/big_buffer.h"
#include "../common/taskfile.h"
#include "timed_solve.h"

namespace {

constexpr std::size_t kLongestLine = 1000000;

}  // namespace

int main(int argc, char** argv) {
  const taskfile::About about{"cycle_timed", "maniac",
                              "The least number of applications of a letter substitution that turns one text into "
                              "another,\nor -1, by simulation under a 480 ms clock budget."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    char substitution[26];
    std::size_t length = task.read_line("the substitution", substitution, 26, kLongestLine);
    if (length < 26) task.reject("the substitution has " + std::to_string(length) + " bytes, fewer than 26 letters");
    if (std::size_t k = taskfile::first_outside({substitution, 26}, 'a', 'z'); k != std::string_view::npos)
      task.reject_byte("the substitution", substitution[k], k, "a letter a-z");
    std::uint8_t go[26];
    for (int k = 0; k < 26; ++k) go[k] = static_cast<std::uint8_t>(substitution[k] - 'a');

    int n = task.read_int("n", INT_MIN, INT_MAX);
    if (n <= 0) {
      task.answer("0\n");
      return;
    }
    task.in().skip_space();
    // A text must hold at least n bytes.
    auto at_least_n = [&task, n](const char* text, std::size_t size) {
      if (size < static_cast<std::size_t>(n))
        task.reject("n = " + std::to_string(n) + " is greater than the length " + std::to_string(size) + " of " + text);
    };
    std::size_t keep = static_cast<std::size_t>(n) < kLongestLine ? n : kLongestLine;
    big_buffer::Array<char> first(keep);
    length = task.read_line("the first text", first.data(), keep, kLongestLine);
    at_least_n("the first text", length);
    std::string_view s(first.data(), n);
    const bool s_letters = taskfile::first_outside(s, 'a', 'z') == std::string_view::npos;
    // The second text is not stored: each stretch of it, as it arrives, meets the same
    // stretch of the first.
    cycle_timed::Pairs pairs;
    std::size_t at = 0;
    length = task.read_line_chunks("the second text", kLongestLine, [&](const char* p, std::size_t k) {
      std::string_view piece(p, std::min(k, s.size() - at));
      if (s_letters) cycle_timed::meet(pairs, s.substr(at, piece.size()), piece, 'a');
      at += piece.size();
    });
    at_least_n("the second text", length);
    if (!s_letters) {
      std::size_t p = taskfile::first_outside(s, 'a', 'z');
      task.reject_byte("the first text", s[p], p, "a letter a-z");
    }
    task.answer(std::to_string(cycle_timed::simulate(go, pairs)) + "\n");
  });
}
