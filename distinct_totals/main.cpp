// distinct_totals: reads n and n integers from "subsequences.in" and writes the summed
// distinct-subsequence count of all their segments, modulo 1000000007, to "subsequences.out". Cost:
// O(n) after reading (fastsolve).
#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>
#include <string>

#include "../common/command_line.h"
#include "sequence.h"

namespace {

// Fills n and a. The sequence grows with what has been read: one huge page of elements
// first (a smaller start faults in more pages than it saves), then fourfold a step (each step
// copies what is stored), so a huge n with few elements behind it never makes the run
// allocate much.
constexpr std::uint64_t kFirstStep = big_buffer::kHuge / sizeof(int);

// The sequence and the count's one word per element beside it take 8 bytes per element, in
// arrays that cannot pass PTRDIFF_MAX bytes. Only a 32-bit processor holds fewer than INT_MAX
// elements so; there a larger n is refused at once, never read into memory that must run out.
constexpr std::uint64_t kMostElements = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / 8;

void read_sequence(taskfile::Task& task) {
  n = task.read_int("n", 0, INT_MAX);
  if constexpr (kMostElements < INT_MAX) {
    if (static_cast<std::uint64_t>(n) > kMostElements)
      task.reject("n = " + std::to_string(n) + " is out of range for a " + std::to_string(8 * sizeof(void*)) +
                  "-bit address space, expected 0 to " + std::to_string(kMostElements));
  }
  a.clear();
  std::uint64_t want = static_cast<std::uint64_t>(n), found = 0;
  while (found < want) {
    std::uint64_t chunk = std::min<std::uint64_t>(want - found, std::max<std::uint64_t>(3 * found, kFirstStep));
    a.resize(found + chunk);
    auto element = [found](std::uint64_t k) {
      return "element " + std::to_string(found + k + 1) + " (counting from 1)";
    };
    std::uint64_t got = task.read_ints(a.data() + found, chunk, element, INT_MIN, INT_MAX);
    found += got;
    if (got < chunk) break;
  }
  a.resize(found);
  if (found < want) task.reject_short("the sequence", found, "element", "n = " + std::to_string(n));
}

}  // namespace

int main(int argc, char** argv) {
  stress(false);
  const taskfile::About about{
      "distinct_totals", "subsequences",
      "The sum over all contiguous segments of a sequence of their numbers of distinct subsequences,\nmodulo "
      "1000000007.",
      "n (0 to 2147483647), then n integers of 32 bits, all separated by white space; nothing after\nthe n-th "
      "is read, and only the values' equality matters.",
      "The sum over every non-empty segment of its distinct subsequences, the empty one included,\nmodulo "
      "1000000007, in decimal and a line end; 0 for n = 0. Example: 3 1 2 1 gives 21."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    read_sequence(task);
    task.answer(std::to_string(fastsolve()) + "\n");
  });
}
