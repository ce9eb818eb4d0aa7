// The shared instance, empty until main or gen fills it.
#include "sequence.h"

int n = 0;
Sequence a;
