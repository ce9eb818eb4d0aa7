// The distinct_totals self-check with its switch on: counts cases on standard error until
// the two counters disagree. Run by distinct_totals_test under a time limit.
#include "sequence.h"

int main() { stress(true); }
