// window_chains: reads n and a binary word from "binary.in" and writes to "binary.out" the number,
// modulo 1000000007, of chains of two-digit windows among the first n digits, counted as they
// stream in (chain_count.h). O(n) time, constant memory, only n digits read.
#include <climits>
#include <string>

#include "../common/command_line.h"
#include "chain_count.h"

int main(int argc, char** argv) {
  const taskfile::About about{
      "window_chains", "binary",
      "The number of chains of two-digit windows in the first n digits of a binary word, modulo\n1000000007.",
      "n (1 to 2147483647), then a word of at least n digits 0 and 1, with white space around\nthem; only the "
      "first n digits are read.",
      "The number of ways, modulo 1000000007, to pick one or more non-overlapping windows of two\nadjacent "
      "digits, the first one starting at the first digit, each ending in 1, reading 01\nand 11 by turns; in "
      "decimal and a line end. Example: 4 0111 gives 2."};
  return taskfile::run(about, argc, argv, [](taskfile::Task& task) {
    int n = task.read_int("n", 1, INT_MAX);
    window_chains::ChainCount count;
    std::uint64_t seen = 0;
    auto word_ended = [&](std::uint64_t digits) {
      task.reject_short("the word", digits, "digit", "n = " + std::to_string(n));
    };
    if (!task.in().skip_space()) word_ended(0);
    std::uint64_t got = task.in().bytes(n, [&](const char* p, std::size_t len) {
      std::size_t bad = count.feed(p, len);
      if (bad != std::string_view::npos) {
        if (taskfile::is_space(p[bad])) word_ended(seen + bad);
        task.reject_byte("the word", p[bad], seen + bad, "0 or 1");
      }
      seen += len;
    });
    if (got < static_cast<std::uint64_t>(n)) word_ended(got);
    task.answer(std::to_string(count.result()) + "\n");
  });
}
