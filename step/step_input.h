// What both step programs read, written once: the six integers of 32 bits x1 y1 x2 y2 a b, in that
// order, and the rejection of a = 0, which neither rule takes.
#pragma once

#include <climits>

#include "../common/task.h"

namespace step {

// Two points and two limits on one step; a is not 0.
struct Instance {
  int x1, y1, x2, y2, a, b;
};

inline Instance read_instance(taskfile::Task& task) {
  Instance in;
  in.x1 = task.read_int("x1", INT_MIN, INT_MAX);
  in.y1 = task.read_int("y1", INT_MIN, INT_MAX);
  in.x2 = task.read_int("x2", INT_MIN, INT_MAX);
  in.y2 = task.read_int("y2", INT_MIN, INT_MAX);
  in.a = task.read_int("a", INT_MIN, INT_MAX);
  in.b = task.read_int("b", INT_MIN, INT_MAX);
  if (in.a == 0) task.reject("a = 0, expected a step size other than 0");
  return in;
}

}  // namespace step
