// distinct_totals: reads n and n integers from "subsequences.in" and writes the summed
// distinct-subsequence count of all their segments, modulo 1000000007, to "subsequences.out".
// Cost: O(n) after reading (fastsolve). Checked black-box in tests/distinct_totals_test.cpp.
#include <algorithm>
#include <climits>
#include <string>

#include "../common/taskfile.h"
#include "sequence.h"

namespace {

// Fills n and a. Every element takes at least two bytes but the last, so the reservation is
// never larger than the file can justify; from a FIFO the sequence grows as it arrives.
void read_sequence(taskfile::Task& task) {
  n = task.read_int("n", 0, INT_MAX);
  a.clear();
  a.reserve(std::min<std::uint64_t>(n, task.bytes_left() / 2 + 1));
  for (int i = 0; i < n; ++i) {
    int value = 0;
    if (!task.next_int(value, [i] { return "element " + std::to_string(i + 1); }, INT_MIN, INT_MAX))
      task.reject("expected " + std::to_string(n) + " elements, found " + std::to_string(i));
    a.push_back(value);
  }
}

}  // namespace

int main() {
  stress(false);
  return taskfile::run("distinct_totals", "subsequences", [](taskfile::Task& task) {
    read_sequence(task);
    task.answer(std::to_string(fastsolve()) + "\n");
  });
}
