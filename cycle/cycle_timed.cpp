// cycle_timed: reads a substitution line, n and two text lines from "maniac.in" and writes to
// "maniac.out" the least number of applications that turn the first text into the second, or "-1"
// (timed_solve.h), with a line end. O(n), the first text stored and the second met as it is read
// (cycle_input.h).
#include <string>
#include <string_view>

#include "cycle_input.h"
#include "timed_solve.h"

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
    cycle::Head head;
    if (!cycle::read_head(task, cycle::Items::lines, head)) {
      task.answer("0\n");
      return;
    }
    cycle_timed::Pairs pairs;
    cycle::read_second_text(task, cycle::Items::lines, head,
                            [&](std::string_view s, std::string_view t) { cycle_timed::meet(pairs, s, t); });
    task.answer(std::to_string(cycle_timed::solve(head.go, pairs)) + "\n");
  });
}
