/* The strict floor: reads "<task>.in" with fread in 64 KiB blocks, counts its white-space-
   separated tokens and writes the count to "<task>.out": the least work any solver of the
   task must do, with no parsing and no frame. Usage: floor TASK. One pass over the input. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2 || strlen(argv[1]) > 200) {
    fprintf(stderr, "usage: floor TASK\n");
    return 2;
  }
  char path[256];
  snprintf(path, sizeof path, "%s.in", argv[1]);
  FILE* in = fopen(path, "rb");
  if (!in) return 1;
  static unsigned char block[1 << 16];
  long tokens = 0;
  int inside = 0;
  for (size_t got; (got = fread(block, 1, sizeof block, in)) > 0;) {
    for (size_t i = 0; i < got; ++i) {
      unsigned char c = block[i];
      int space = c == ' ' || (c >= '\t' && c <= '\r');
      tokens += !space && !inside;
      inside = !space;
    }
  }
  fclose(in);
  snprintf(path, sizeof path, "%s.out", argv[1]);
  FILE* out = fopen(path, "w");
  if (!out) return 1;
  fprintf(out, "%ld\n", tokens);
  return fclose(out) == 0 ? 0 : 1;
}
