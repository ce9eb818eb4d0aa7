// cycle_timed: reads a substitution line, n and two text lines from "maniac.in" and writes to
// "maniac.out" the least number of applications that turn the first text into the second, or
// "-1" (timed_solve.h), with a line end. O(n), the first text stored and the second met as it
// is read. Checked in tests/cycle_test.cpp.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "../common/command_line.h"
#include "../common/substitution.h"
#include "timed_solve.h"

namespace {

constexpr std::size_t kLongestLine = 1000000;

}  // namespace

int main(int argc, char** argv) {
  const taskfile::About about{"cycle_timed", "maniac",
                              "The least number of applications of a letter substitution that turns one text into "
                              "another,\nor -1, by simulation under a 480 ms clock budget.",
                              "Lines: the substitution (26 letters a-z, the images of a to z), n, the first text "
                              "and the\nsecond text; the first text may follow n on its line. Only the first n "
                              "bytes of each\ntext count.",
                              "The least number of applications, 0 included, that turns the first text into the "
                              "second,\nor -1 (also when the budget runs out), and a line end; 0 when n is 0 or "
                              "less."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    taskfile::SubstitutionHead head;
    taskfile::read_substitution_head(task, taskfile::Items::lines, kLongestLine, head);
    if (head.n <= 0) {
      task.answer("0\n");
      return;
    }
    std::uint8_t go[26];
    for (int k = 0; k < 26; ++k) go[k] = static_cast<std::uint8_t>(head.substitution[k] - 'a');
    std::string_view s = head.text();
    const bool s_letters = taskfile::first_outside(s, 'a', 'z') == std::string_view::npos;
    // The second text is not stored: each stretch of it, as it arrives, meets the same
    // stretch of the first.
    auto pairs = std::make_unique<cycle_timed::Pairs>();  // 64 KiB: not on the stack
    std::size_t at = 0;
    std::size_t length = task.read_item_chunks(taskfile::Items::lines, "the second text", kLongestLine,
                                               [&](const char* p, std::size_t k) {
                                                 std::string_view piece(p, std::min(k, s.size() - at));
                                                 if (s_letters)
                                                   cycle_timed::meet(*pairs, s.substr(at, piece.size()), piece, 'a');
                                                 at += piece.size();
                                               });
    if (length < s.size()) task.reject_short("the second text", length, "byte", "n = " + std::to_string(head.n));
    if (!s_letters) {
      std::size_t p = taskfile::first_outside(s, 'a', 'z');
      task.reject_byte("the first text", s[p], p, "a letter a-z");
    }
    task.answer(std::to_string(cycle_timed::simulate(go, *pairs)) + "\n");
  });
}
