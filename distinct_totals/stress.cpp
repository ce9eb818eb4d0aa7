// Self-check: random cases of 1 to 10 elements from the unseeded rand(), run through both counters
// until they disagree; the failing case goes to standard output and the process ends with exit
// status 1, a failure.
#include <cstdlib>
#include <iostream>

#include "sequence.h"

void gen() {
  n = std::rand() % 10 + 1;
  a.resize(n);
  for (int i = 0; i < n; ++i) a[i] = std::rand() % n + 1;
}

void stress(bool on) {
  if (!on) return;
  for (int c = 0;; ++c) {
    std::cerr << c << std::endl;
    gen();
    int x = fastsolve();
    int y = slowsolve();
    if (x != y) {
      std::cout << x << " instead of " << y << std::endl << n << std::endl;
      for (int i = 0; i < n; ++i) std::cout << a[i] << (i + 1 < n ? ' ' : '\n');
      std::exit(1);
    }
  }
}
