// The I/O floor: reads "<task>.in" with fread in 64 KiB blocks, counts its white-space-
// separated tokens and writes the count to "<task>.out" -- the least work any solver of the
// task must do, with no parsing and no frame. Usage: floor TASK. One pass over the input.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor TASK\n");
    return 2;
  }
  std::string task = argv[1];
  std::FILE* in = std::fopen((task + ".in").c_str(), "rb");
  if (!in) return 1;
  static char block[1 << 16];
  long tokens = 0;
  bool inside = false;
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      unsigned char c = static_cast<unsigned char>(block[i]);
      bool space = c == ' ' || (c >= '\t' && c <= '\r');
      tokens += !space && !inside;
      inside = !space;
    }
  }
  std::fclose(in);
  std::FILE* out = std::fopen((task + ".out").c_str(), "w");
  if (!out) return 1;
  std::fprintf(out, "%ld\n", tokens);
  return std::fclose(out) == 0 ? 0 : 1;
}
