// The instance shared by the two counters and the self-check: n and the sequence a. The counters
// take no arguments and read these; gen overwrites them.
#pragma once

#include "../common/big_buffer.h"

constexpr int MOD = 1000000007;

using Sequence = big_buffer::Vector<int>;

extern int n;
extern Sequence a;

// Sum over all non-empty contiguous segments of their numbers of distinct subsequences (the
// empty one included), modulo MOD. fastsolve is one pass and may overwrite a's values;
// slowsolve is the quadratic reference.
int fastsolve();
int slowsolve();

// gen draws a case of 1 to 10 elements in 1..n into n and a; stress(true) compares the two
// counters on such cases until they disagree, stress(false) does nothing.
void gen();
void stress(bool on);
