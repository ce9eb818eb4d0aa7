// step_direct: reads x1 y1 x2 y2 a b from "stair.in" (step_input.h) and writes the direct rule's
// answer (direct_rule.h) to "stair.out".
#include "../common/command_line.h"
#include "direct_rule.h"
#include "step_input.h"

int main(int argc, char** argv) {
  const taskfile::About about{
      "step_direct", "stair",
      "The horizontal and vertical size of one stair step between two points, dx / a steps, or -1.",
      "Six integers of 32 bits separated by white space, x1 y1 x2 y2 a b: two points and two\nlimits on one "
      "step; a is not 0.",
      "With dx = |x1 - x2|, dy = |y1 - y2| and k = dx / a (truncating), the lines \"dx k\" and\n\"dy k\" when "
      "k is not 0 and dy <= k * b, else -1; every line ends with a line feed."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    const step::Instance in = step::read_instance(task);
    task.answer(step_direct::solve(in.x1, in.y1, in.x2, in.y2, in.a, in.b));
  });
}
