// The I/O floor: loads "<task>.in" through the frame, counts its whitespace-separated tokens
// and writes the count to "<task>.out" -- the least work any solver of the task must do.
// Usage: floor TASK. Cost: one pass over the input. Checked by eye in the bench table.
#include <string>

#include "../common/taskfile.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  taskfile::Task task("floor", argv[1]);
  long tokens = 0;
  while (!task.in().token().empty()) ++tokens;
  task.answer(std::to_string(tokens) + "\n");
  return 0;
}
