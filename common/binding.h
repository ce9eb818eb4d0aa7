// Binding a run to its files: the input opened for reading, the output made or emptied for the
// answer unless it is the input file itself. Each step returns what happened (a descriptor, an
// errno); the task words the messages.
#pragma once

#include "answer_file.h"

namespace taskfile {

// Where a run reads and writes: the task files by default, or the paths of --input and --output,
// "-" naming standard input or output.
struct Files {
  std::string input, output;
  bool out_closed = false;  // standard output was closed when the run started
};

// The input's descriptor (standard input's is duplicated), or -1 with errno set.
inline int open_input(const Files& files) {
  return files.input == "-" ? ::fcntl(0, F_DUPFD_CLOEXEC, 3) : ::open(files.input.c_str(), O_RDONLY | O_CLOEXEC);
}

// Whether the output is the input's regular file: the input as opened (or, when it could not be, as
// named) against the output as named, or standard output for "-".
inline bool output_is_input(int in_fd, const Files& files) {
  struct stat in_st, out_st;

  // A path that could not be opened is looked up without trailing slashes ("in/" names "in").
  std::string named = files.input;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  bool in_known = in_fd >= 0 ? ::fstat(in_fd, &in_st) == 0 : files.input != "-" && ::stat(named.c_str(), &in_st) == 0;
  bool out_known =
      files.output == "-" ? !files.out_closed && ::fstat(1, &out_st) == 0 : ::stat(files.output.c_str(), &out_st) == 0;
  return in_known && out_known && S_ISREG(in_st.st_mode) && in_st.st_dev == out_st.st_dev &&
         in_st.st_ino == out_st.st_ino;
}

// Opens the output empty, or takes standard output for "-" as it stands; 0, or the errno.
inline int open_output(AnswerFile& out, const Files& files) {
  if (files.output != "-") return out.open(files.output);
  return files.out_closed ? EBADF : out.hand(1);
}

}  // namespace taskfile
