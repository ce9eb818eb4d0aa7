/* The bench's starter of one timed run, as small as a process gets (static C, no allocation), so
   that the child it forks copies next to nothing, as a child of a user's shell: after a pause
   of P microseconds, runs PROGRAM with its arguments in DIR (standard input and output
   /dev/null, standard error this one's), waits for it with wait4 and prints one line, "EXIT
   SIGNAL CPU_US WALL_US PEAK_KIB": its exit status (-1 when a signal ended it), that signal
   (else 0), its user and system time, its wall time from fork to reaping, and its peak
   resident size, all of that child alone. A child still running after 120 s is killed.
   Usage: launch [-p P] DIR PROGRAM [ARG...]; exit status 2 on bad arguments, 1 when the child
   cannot be started, else 0. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pid_t child = -1;

static void on_alarm(int signal_number) {
  (void)signal_number;
  if (child > 0) kill(child, SIGKILL);
}

static double seconds(const struct timespec* t) { return (double)t->tv_sec + (double)t->tv_nsec / 1e9; }

int main(int argc, char** argv) {
  long pause_us = 0;
  int at = 1;
  if (argc > 2 && strcmp(argv[1], "-p") == 0) {
    char* rest = NULL;
    pause_us = strtol(argv[2], &rest, 10);
    if (*argv[2] == '\0' || *rest != '\0' || pause_us < 0 || pause_us > 10000000) at = argc;
    at += 2;
  }
  if (argc - at < 2) {
    fprintf(stderr, "usage: launch [-p MICROSECONDS] DIR PROGRAM [ARG...]\n");
    return 2;
  }
  if (chdir(argv[at]) != 0) {
    fprintf(stderr, "launch: %s: %s\n", argv[at], strerror(errno));
    return 1;
  }
  int nul = open("/dev/null", O_RDWR);
  if (nul < 0) return 1;
  if (pause_us > 0) {
    struct timespec pause = {pause_us / 1000000, (pause_us % 1000000) * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  fflush(stdout);
  struct timespec started, ended;
  clock_gettime(CLOCK_MONOTONIC, &started);
  child = fork();
  if (child < 0) {
    fprintf(stderr, "launch: fork: %s\n", strerror(errno));
    return 1;
  }
  if (child == 0) {
    dup2(nul, 0);
    dup2(nul, 1);
    close(nul);
    execv(argv[at + 1], argv + at + 1);
    fprintf(stderr, "launch: %s: %s\n", argv[at + 1], strerror(errno));
    _exit(127);
  }
  signal(SIGALRM, on_alarm);
  alarm(120);
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  while (wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 1;
  clock_gettime(CLOCK_MONOTONIC, &ended);
  long cpu_us = (long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
                usage.ru_stime.tv_usec;
  printf("%d %d %ld %.0f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
         WIFSIGNALED(status) ? WTERMSIG(status) : 0, cpu_us, (seconds(&ended) - seconds(&started)) * 1e6,
         (long)usage.ru_maxrss);
  return fflush(stdout) == 0 ? 0 : 1;
}
