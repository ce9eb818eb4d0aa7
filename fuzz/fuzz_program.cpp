// libFuzzer target for one program, chosen at build time: each input becomes the task's
// input file in a scratch directory and the program's main runs in-process, with rejections
// thrown (TASKFILE_FUZZING) instead of ending the process. Built by fuzz/CMakeLists.txt with
// FUZZ_TASK set and the program's main renamed to program_main.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../common/taskfile.h"

int program_main();

namespace {

bool enter_scratch_directory() {
  char pattern[] = "/tmp/fuzz.XXXXXX";
  return mkdtemp(pattern) && chdir(pattern) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = enter_scratch_directory();
  if (!ready) std::abort();
  std::FILE* in = std::fopen(FUZZ_TASK ".in", "wb");
  if (!in || std::fwrite(data, 1, size, in) != size || std::fclose(in) != 0) std::abort();
  try {
    program_main();
  } catch (const taskfile::Rejected&) {
  }
  return 0;
}
