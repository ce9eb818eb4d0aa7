// cycle_bounded: reads a substitution, n and two texts as four words from "maniac.in" and writes to
// "maniac.out", without a line end, the least number of applications that turn the first text into
// the second, or "-1" (bounded_solve.h). O(n), the first text stored and the second met as it is
// read (cycle_input.h).
#include <string>
#include <string_view>

#include "bounded_solve.h"
#include "cycle_input.h"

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
    cycle::Head head;
    if (!cycle::read_head(task, cycle::Items::words, head)) {
      task.answer("0");
      return;
    }
    // A letter facing any other byte than a-z must become it, which it never does.
    cycle_bounded::Images images;
    cycle::read_second_text(task, cycle::Items::words, head,
                            [&](std::string_view a, std::string_view b) { cycle_bounded::meet(images, a, b); });
    task.answer(std::to_string(cycle_bounded::solve(head.go, images)));
  });
}
