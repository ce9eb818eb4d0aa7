// libFuzzer target for one program (FUZZ_TASK, its main renamed program_main): each input
// becomes the task's input file in a scratch folder, where main runs in-process with
// rejections thrown (TASKFILE_FUZZING). Corpus and findings stay in the working directory.
// Built by fuzz/CMakeLists.txt.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/task.h"

int program_main(int argc, char** argv);

namespace {

std::string scratch;  // absolute
int home = -1;        // the working directory

void remove_scratch() {
  for (const char* name : {"/" FUZZ_TASK ".in", "/" FUZZ_TASK ".out"}) unlink((scratch + name).c_str());
  rmdir(scratch.c_str());
}

}  // namespace

// Findings go to the working directory (unless -artifact_prefix says otherwise), although a
// crash happens while the program runs in the scratch folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char pattern[] = "/tmp/fuzz.XXXXXX";
  char cwd[4096];
  home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!mkdtemp(pattern) || home < 0 || !getcwd(cwd, sizeof cwd)) std::abort();
  scratch = pattern;
  std::atexit(remove_scratch);
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) return 0;
  static std::string prefix = std::string("-artifact_prefix=") + cwd + "/";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.push_back(prefix.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = std::fopen((scratch + "/" FUZZ_TASK ".in").c_str(), "wb");
  if (!in || std::fwrite(data, 1, size, in) != size || std::fclose(in) != 0) std::abort();
  if (chdir(scratch.c_str()) != 0) std::abort();
  char name[] = "program";
  char* args[] = {name, nullptr};
  try {
    program_main(1, args);
  } catch (const taskfile::Rejected&) {
  }
  if (fchdir(home) != 0) std::abort();
  return 0;
}
