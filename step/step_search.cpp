// step_search: reads x1 y1 x2 y2 a b from "stair.in" (step_input.h) and writes the search rule's
// answer (search_rule.h) to "stair.out".
#include "../common/command_line.h"
#include "search_rule.h"
#include "step_input.h"

int main(int argc, char** argv) {
  const taskfile::About about{
      "step_search", "stair", "The least step length from a up to 1000000 that divides the horizontal distance, or -1.",
      "Six integers of 32 bits separated by white space, x1 y1 x2 y2 a b: two points and two\nlimits on one "
      "step; a is not 0, and only x1, x2, a and the sign of b matter.",
      "With dx = |x1 - x2|, the first s of a, a+1, ..., 1000000 that divides dx: the lines \"s 1\"\nand "
      "\"1 1\"; -1 when none does, when s is -1 or when b <= 0. Every line ends with a line feed."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    const step::Instance in = step::read_instance(task);
    task.answer(step_search::solve(in.x1, in.x2, in.a, in.b));
  });
}
