// A fast counter that is wrong on every case of three elements, linked instead of the real
// one into distinct_totals_stress_wrong, so that a test can watch the self-check catch it.
#include "sequence.h"

int fastsolve() { return n == 3 ? (slowsolve() + 1) % MOD : slowsolve(); }
