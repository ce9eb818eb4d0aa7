/* The raw-read floor: reads "<task>.in" with read(2) in 64 KiB blocks into one buffer and
   touches one byte of every 64-byte line, nothing more: merely bringing the input in, the
   physical limit of any solver. Usage: raw_floor TASK. One pass over the input. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2 || strlen(argv[1]) > 200) {
    fprintf(stderr, "usage: raw_floor TASK\n");
    return 2;
  }
  char path[256];
  snprintf(path, sizeof path, "%s.in", argv[1]);
  int fd = open(path, O_RDONLY);
  if (fd < 0) return 1;
  static unsigned char block[1 << 16];
  unsigned sum = 0;
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
    for (ssize_t i = 0; i < got; i += 64) sum += block[i];
  close(fd);
  /* The touched bytes decide the exit status, so that no compiler drops the touches. */
  return sum == 0xFFFFFFFFu ? 3 : 0;
}
