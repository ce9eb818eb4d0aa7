// distinct_totals: reads n and n integers from "subsequences.in" and writes the summed
// distinct-subsequence count of all their segments, modulo 1000000007, to "subsequences.out".
// Cost: O(n) after reading (fastsolve). Checked black-box in tests/distinct_totals_test.cpp.
#include <algorithm>
#include <string>

#include "../common/taskfile.h"
#include "sequence.h"

namespace {

void read_sequence(taskfile::Task& task) {
  n = task.read_int("n");
  if (n < 0) task.reject("n = " + std::to_string(n) + " is negative, expected 0 or more");
  // Every element takes at least two bytes but the last, so a short file never makes a huge
  // n allocate.
  a.clear();
  a.reserve(std::min<std::size_t>(n, task.in().remaining() / 2 + 1));
  for (int i = 0; i < n; ++i) {
    int value = 0;
    if (!task.next_int(value, [i] { return "element " + std::to_string(i + 1); }))
      task.reject("expected " + std::to_string(n) + " elements, found " + std::to_string(i));
    a.push_back(value);
  }
}

}  // namespace

int main() {
  stress(false);
  taskfile::Task task("distinct_totals", "subsequences");
  read_sequence(task);
  task.release_input();
  task.answer(std::to_string(fastsolve()) + "\n");
  return 0;
}
