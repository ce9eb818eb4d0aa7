// A program for the judge to judge, built only for the judge's suites: the first line of probe.in
// says how it behaves (answer with the rest of the file, crash, spin, wait, eat memory, reject,
// exit without an answer or with status 3, or leave work to children and threads), a number after
// the word saying how long or how much. Trivial cost but where told.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Touches 16 MiB more at a time until 2 GiB, so that only a memory limit stops it early; with
// `hold`, keeps it all and waits, so that only the limit's watch can tell.
void eat(bool hold) {
  std::vector<char*> blocks;
  for (int k = 0; k < 128; ++k) {
    char* block = static_cast<char*>(std::malloc(16 << 20));
    if (!block) break;
    std::memset(block, k + 1, 16 << 20);
    blocks.push_back(block);
  }
  while (hold) pause();
  for (char* block : blocks) std::free(block);
}

double clock_ms(clockid_t clock) {
  struct timespec t = {};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void spin_until_cpu(double ms) {
  while (clock_ms(CLOCK_PROCESS_CPUTIME_ID) < ms) {
  }
}

[[noreturn]] void spin() {
  for (volatile unsigned long k = 0;; k = k + 1) {
  }
}

void sleep_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0) {
  }
}

// The folder that the test gives on the second line of probe.in, where each process left behind
// works (so that the test finds it by its directory) and adds its pid to `pids`.
std::string folder;

// A child left behind: in the folder, its pid written, then `work`; back once it is so.
pid_t left_behind(void (*work)()) {
  int ready[2];
  if (pipe(ready) != 0) std::exit(4);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (chdir(folder.c_str()) != 0) _exit(4);
    std::ofstream(folder + "/pids", std::ios::app) << getpid() << "\n";
    (void)!write(ready[1], "x", 1);
    close(ready[1]);
    work();
    _exit(0);
  }
  close(ready[1]);
  char byte;
  if (pid < 0 || read(ready[0], &byte, 1) != 1) std::exit(4);
  close(ready[0]);
  return pid;
}

void wait_for_ever() {
  for (;;) pause();
}

// The write end of a pipe on which each spinning child says that it has spent 150 ms of CPU.
int spun_fd = -1;

void spin_reporting() {
  spin_until_cpu(150);
  (void)!write(spun_fd, "x", 1);
  spin();
}

// A chain of processes each in a session of its own: each starts the next and ends, for five
// seconds, so that at any moment the one alive is new; each adds a byte to `beat` in the folder,
// which grows while the chain lives.
void chain() {
  double began = clock_ms(CLOCK_MONOTONIC);
  int beat = open("beat", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  while (clock_ms(CLOCK_MONOTONIC) - began < 5000) {
    setsid();
    pid_t next = fork();
    if (next != 0) _exit(0);
    (void)!write(beat, "x", 1);
  }
}

void* eat_later(void*) {
  sleep_ms(50);
  eat(true);
  return nullptr;
}

int share_child(void*) {
  sleep_ms(300);
  _exit(0);
}

}  // namespace

int main() {
  std::ifstream in("probe.in", std::ios::binary);
  std::string line;
  std::getline(in, line);
  std::istringstream words(line);
  std::string command;
  long amount = 0;
  words >> command >> amount;
  std::ostringstream rest;
  rest << in.rdbuf();
  folder = rest.str().substr(0, rest.str().find('\n'));
  if (command == "crash") std::abort();
  if (command == "spin") spin();
  if (command == "sleep")
    for (;;) pause();
  if (command == "eat") eat(false);
  if (command == "reject") {
    std::fputs("probe: probe.in: the word is 'x', expected 'y'\nand a second line\n", stderr);
    return 1;
  }
  if (command == "silent") return 0;
  if (command == "exit3") return 3;
  // Waits `amount` ms, or spends `amount` ms of CPU, and answers at once.
  if (command == "wait") sleep_ms(amount);
  if (command == "burn") spin_until_cpu(static_cast<double>(amount));
  // A child spins, or eats memory, and the program waits for it.
  if (command == "spin_child" || command == "eat_child") {
    pid_t child = fork();
    if (child == 0) {
      if (command == "spin_child") spin();
      eat(true);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
  }
  // A thread eats memory after the main thread has ended.
  if (command == "eat_thread") {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, eat_later, nullptr) != 0) return 4;
    pthread_exit(nullptr);
  }
  // A daemon: a child in a session of its own starts a grandchild and ends; the program then
  // waits `amount` ms.
  if (command == "setsid_grandchild") {
    pid_t child = fork();
    if (child == 0) {
      setsid();
      left_behind(wait_for_ever);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    sleep_ms(amount);
  }
  if (command == "background") left_behind(wait_for_ever);
  // Three children that go on spinning once each has spent 150 ms of CPU.
  if (command == "spin_children") {
    int spun[2];
    if (pipe(spun) != 0) return 4;
    spun_fd = spun[1];
    for (int k = 0; k < 3; ++k) left_behind(spin_reporting);
    char bytes[3];
    for (int got = 0; got < 3;) {
      ssize_t k = read(spun[0], bytes, sizeof bytes - static_cast<std::size_t>(got));
      if (k <= 0) return 4;
      got += static_cast<int>(k);
    }
  }
  if (command == "chain") {
    left_behind(chain);
    sleep_ms(100);
  }
  // `amount` MiB touched, then a child of the same address space (clone's CLONE_VM, as
  // posix_spawn's) waits 300 ms.
  if (command == "share") {
    std::size_t size = static_cast<std::size_t>(amount) << 20;
    char* block = static_cast<char*>(std::malloc(size));
    if (!block) return 4;
    std::memset(block, 1, size);
    std::vector<char> stack(1 << 16);
    pid_t child = clone(share_child, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
    if (child < 0) return 4;
    waitpid(child, nullptr, 0);
    std::free(block);
  }
  // Children nobody waits for (SIGCHLD ignored, so the kernel reaps them unseen), two at a
  // time, each spending 100 ms of CPU and ending: 800 ms in all.
  if (command == "unwaited") {
    signal(SIGCHLD, SIG_IGN);
    for (int round = 0; round < 4; ++round) {
      for (int k = 0; k < 2; ++k)
        if (fork() == 0) {
          spin_until_cpu(100);
          _exit(0);
        }
      while (wait(nullptr) > 0 || errno == EINTR) {
      }
    }
  }
  // `amount` MiB touched, then two children that read it all and wait 300 ms: one copy of the
  // memory, which the three processes share.
  if (command == "fork_shared") {
    std::size_t size = static_cast<std::size_t>(amount) << 20;
    char* block = static_cast<char*>(std::malloc(size));
    if (!block) return 4;
    std::memset(block, 1, size);
    for (int k = 0; k < 2; ++k)
      if (fork() == 0) {
        long sum = 0;
        for (std::size_t at = 0; at < size; at += 4096) sum += block[at];
        sleep_ms(300);
        _exit(sum == 0 ? 4 : 0);
      }
    while (wait(nullptr) > 0) {
    }
    std::free(block);
  }
  // Traced by its parent, the judge, and stopped for it: it waits for ever.
  if (command == "traced_stop") {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
  }
  std::ofstream("probe.out", std::ios::binary) << rest.str();
  return 0;
}
