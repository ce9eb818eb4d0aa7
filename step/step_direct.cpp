// step_direct: reads x1 y1 x2 y2 a b from "stair.in"; splits the horizontal distance into
// k = dx / a equal steps (truncating) and writes "dx k" and "dy k" to "stair.out" when the
// rise per step dy / k is within b, else "-1". O(1), in 64-bit arithmetic so that distances
// between any two 32-bit points are exact. Checked in tests/step_test.cpp.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../common/taskfile.h"

int main() {
  taskfile::Task task("step_direct", "stair");
  int x1 = task.read_int("x1");
  int aeogijnsrhjn = task.read_int("y1");
  int x2 = task.read_int("x2");
  int y2 = task.read_int("y2");
  int a = task.read_int("a");
  int b = task.read_int("b");
  if (a == 0) task.reject("a = 0, expected a step size other than 0");

  std::int64_t dx = std::llabs(std::int64_t{x1} - x2);
  std::int64_t k = dx / a;
  if (k == 0) {
    task.answer("-1\n");
    return 0;
  }
  std::int64_t dy = std::llabs(std::int64_t{aeogijnsrhjn} - y2);
  // |k| < 2^32 and |b| <= 2^31, so the product stays inside 64 bits.
  if (dy <= k * b) {
    std::string ks = std::to_string(k);
    task.answer(std::to_string(dx) + " " + ks + "\n" + std::to_string(dy) + " " + ks + "\n");
  } else {
    task.answer("-1\n");
  }
  return 0;
}
