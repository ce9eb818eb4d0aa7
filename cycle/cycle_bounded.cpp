// cycle_bounded: reads a substitution, n and two texts as four words from "maniac.in" and
// writes to "maniac.out", without a line end, the least number of applications of the
// substitution that turns the first n letters of the first text into those of the second,
// or "-1" (bounded_solve.h). Checked in tests/cycle_test.cpp.
#include <climits>
#include <string>

#include "../common/taskfile.h"
#include "bounded_solve.h"

namespace {

constexpr std::size_t kLongestWord = 1000000;

}  // namespace

int main() {
  return taskfile::run("cycle_bounded", "maniac", [](taskfile::Task& task) {
    std::size_t length = 0;
    std::string substitution = task.read_word("the substitution", 26, kLongestWord, length);
    if (length < 26) task.reject("the substitution has " + std::to_string(length) + " bytes, fewer than 26 letters");
    if (std::size_t k = taskfile::first_outside(substitution, 'a', 'z'); k != std::string::npos)
      task.reject_byte("the substitution", substitution[k], k, "a letter a-z");
    int nxt[26];
    for (int c = 0; c < 26; ++c) nxt[c] = substitution[c] - 'a';

    int len = task.read_int("n", INT_MIN, INT_MAX);
    if (len <= 0) {
      task.answer("0");
      return;
    }
    std::size_t keep = static_cast<std::size_t>(len) < kLongestWord ? len : kLongestWord;
    const char* names[2] = {"the first text", "the second text"};
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
      texts[k] = task.read_word(names[k], keep, kLongestWord, length);
      if (length < static_cast<std::size_t>(len))
        task.reject("n = " + std::to_string(len) + " is greater than the length " + std::to_string(length) + " of " +
                    names[k]);
    }
    if (std::size_t p = taskfile::first_outside(texts[0], 'a', 'z'); p != std::string::npos)
      task.reject_byte("the first text", texts[0][p], p, "a letter a-z");
    // The images are letters, so a letter facing any other byte is never reached.
    if (taskfile::first_outside(texts[1], 'a', 'z') != std::string::npos) {
      task.answer("-1");
      return;
    }
    for (std::string& text : texts)
      for (char& c : text) c = static_cast<char>(c - 'a');
    task.answer(std::to_string(cycle_bounded::solve(nxt, texts[0], texts[1])));
  });
}
