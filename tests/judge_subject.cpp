// A program for the judge to judge, built only for tests/judge_test: the first line of
// probe.in says how it behaves (answer with the rest of the file, crash, spin, wait, eat
// memory, reject, exit without an answer or with status 3). Trivial cost but where told.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Touches 16 MiB more at a time until 2 GiB, so that only a memory limit stops it early.
void eat() {
  std::vector<char*> blocks;
  for (int k = 0; k < 128; ++k) {
    char* block = static_cast<char*>(std::malloc(16 << 20));
    if (!block) break;
    std::memset(block, k + 1, 16 << 20);
    blocks.push_back(block);
  }
  for (char* block : blocks) std::free(block);
}

}  // namespace

int main() {
  std::ifstream in("probe.in", std::ios::binary);
  std::string command;
  std::getline(in, command);
  std::ostringstream rest;
  rest << in.rdbuf();
  if (command == "crash") std::abort();
  if (command == "spin")
    for (volatile unsigned long k = 0;; k = k + 1) {
    }
  if (command == "sleep")
    for (;;) pause();
  if (command == "eat") eat();
  if (command == "reject") {
    std::fputs("probe: probe.in: the word is 'x', expected 'y'\nand a second line\n", stderr);
    return 1;
  }
  if (command == "silent") return 0;
  if (command == "exit3") return 3;
  std::ofstream("probe.out", std::ios::binary) << rest.str();
  return 0;
}
