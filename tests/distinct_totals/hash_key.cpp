// Prints the seed of the hash tables that distinct_totals draws at start (ValueHash::random),
// so that a test can see two processes draw two keys. Built for the tests only.
#include <cstdio>

#include "value_hash.h"

int main() {
  const ValueHash key = ValueHash::random();
  std::printf("%016llx\n", static_cast<unsigned long long>(key.seed));
}
