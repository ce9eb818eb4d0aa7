/* The yardstick of the stair programs, whose input is six numbers: a statically linked
   program that does nothing, the cost of starting a process. */
int main(void) { return 0; }
