// cycle_bounded: reads a substitution, n and two texts as four words from "maniac.in" and
// writes to "maniac.out", without a line end, the least number of applications that turn the
// first text into the second, or "-1" (bounded_solve.h). O(n), the first text stored and the
// second met as it is read. Checked in tests/cycle_test.cpp.
#include <algorithm>
#include <string>
#include <string_view>

#include "../common/command_line.h"
#include "../common/substitution.h"
#include "bounded_solve.h"

namespace {

constexpr std::size_t kLongestWord = 1000000;

}  // namespace

int main(int argc, char** argv) {
  const taskfile::About about{"cycle_bounded", "maniac",
                              "The least number of applications of a letter substitution that turns one text into "
                              "another,\nor -1, by following the 26 letters alone.",
                              "Four words separated by any white space: the substitution (26 letters a-z, the "
                              "images of\na to z), n, the first text and the second text. Only the first n bytes "
                              "of each text\ncount.",
                              "The least number of applications, 0 included, that turns the first text into the "
                              "second,\nor -1, with no line end; 0 when n is 0 or less."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    taskfile::SubstitutionHead head;
    taskfile::read_substitution_head(task, taskfile::Items::words, kLongestWord, head);
    const int len = head.n;
    if (len <= 0) {
      task.answer("0");
      return;
    }
    int nxt[26];
    for (int c = 0; c < 26; ++c) nxt[c] = head.substitution[c] - 'a';
    std::string_view a = head.text();
    const bool a_letters = taskfile::first_outside(a, 'a', 'z') == std::string_view::npos;
    // The second text is not stored: each stretch of it, as it arrives, meets the same
    // stretch of the first. The images are letters, so a letter facing any other byte is
    // never reached.
    cycle_bounded::Images images;
    bool b_letters = true;
    std::size_t at = 0;
    std::size_t length = task.read_item_chunks(
        taskfile::Items::words, "the second text", kLongestWord, [&](const char* p, std::size_t k) {
          std::string_view piece(p, std::min(k, a.size() - at));
          if (b_letters && taskfile::first_outside(piece, 'a', 'z') != std::string_view::npos) b_letters = false;
          if (a_letters && b_letters) cycle_bounded::meet(images, a.substr(at, piece.size()), piece, 'a');
          at += piece.size();
        });
    if (length < a.size()) task.reject_short("the second text", length, "byte", "n = " + std::to_string(len));
    if (!a_letters) {
      std::size_t p = taskfile::first_outside(a, 'a', 'z');
      task.reject_byte("the first text", a[p], p, "a letter a-z");
    }
    task.answer(b_letters ? std::to_string(cycle_bounded::solve(nxt, images)) : "-1");
  });
}
