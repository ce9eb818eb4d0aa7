// cycle_bounded: reads a substitution, n and two texts as four words from "maniac.in" and
// writes to "maniac.out", without a line end, the least number of applications of the
// substitution that turns the first n letters of the first text into those of the second,
// or "-1" (bounded_solve.h). Only the first text is stored; the second is met as it is
// read. Checked in tests/cycle_test.cpp.
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "../common/big_buffer.h"
#include "../common/taskfile.h"
#include "bounded_solve.h"

namespace {

constexpr std::size_t kLongestWord = 1000000;

}  // namespace

int main(int argc, char** argv) {
  const taskfile::About about{"cycle_bounded", "maniac",
                              "The least number of applications of a letter substitution that turns one text into "
                              "another,\nor -1, by following the 26 letters alone."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    char substitution[26];
    std::size_t length = task.read_word("the substitution", substitution, 26, kLongestWord);
    if (length < 26) task.reject("the substitution has " + std::to_string(length) + " bytes, fewer than 26 letters");
    if (std::size_t k = taskfile::first_outside({substitution, 26}, 'a', 'z'); k != std::string_view::npos)
      task.reject_byte("the substitution", substitution[k], k, "a letter a-z");
    int nxt[26];
    for (int c = 0; c < 26; ++c) nxt[c] = substitution[c] - 'a';

    int len = task.read_int("n", INT_MIN, INT_MAX);
    if (len <= 0) {
      task.answer("0");
      return;
    }
    // A text must hold at least n bytes.
    auto at_least_n = [&task, len](const char* text, std::size_t size) {
      if (size < static_cast<std::size_t>(len))
        task.reject("n = " + std::to_string(len) + " is greater than the length " + std::to_string(size) + " of " +
                    text);
    };
    std::size_t keep = static_cast<std::size_t>(len) < kLongestWord ? len : kLongestWord;
    big_buffer::Array<char> first(keep);
    length = task.read_word("the first text", first.data(), keep, kLongestWord);
    at_least_n("the first text", length);
    std::string_view a(first.data(), len);
    const bool a_letters = taskfile::first_outside(a, 'a', 'z') == std::string_view::npos;
    // The second text is not stored: each stretch of it, as it arrives, meets the same
    // stretch of the first. The images are letters, so a letter facing any other byte is
    // never reached.
    cycle_bounded::Faces faces;
    bool b_letters = true;
    std::size_t at = 0;
    length = task.read_word_chunks("the second text", kLongestWord, [&](const char* p, std::size_t k) {
      std::string_view piece(p, std::min(k, a.size() - at));
      if (b_letters && taskfile::first_outside(piece, 'a', 'z') != std::string_view::npos) b_letters = false;
      if (a_letters && b_letters) cycle_bounded::meet(faces, a.substr(at, piece.size()), piece, 'a');
      at += piece.size();
    });
    at_least_n("the second text", length);
    if (!a_letters) {
      std::size_t p = taskfile::first_outside(a, 'a', 'z');
      task.reject_byte("the first text", a[p], p, "a letter a-z");
    }
    task.answer(b_letters ? std::to_string(cycle_bounded::solve(nxt, faces)) : "-1");
  });
}
