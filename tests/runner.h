// Black-box runner: runs one built program in a fresh temporary directory holding the given
// input file, with a time limit, and gives back its exit status, standard error, the output
// file (or its absence) and its peak memory. Used by every suite.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runner {

// What stands where the program's output file goes before it starts.
enum class OutputSlot { none, directory, dev_full };

struct Setup {
  std::optional<std::string> input;  // nullopt: no input file at all
  std::string input_copy_of;         // or else a file to copy in as the input
  std::string input_link_to;         // or else the input is a symbolic link to this path
  // The input file made this much longer by a hole, which reads as zero bytes.
  unsigned long long sparse_tail = 0;
  // When set, the input is a FIFO: a writer sends `input`, then these bytes again and again
  // until the program stops reading.
  std::optional<std::string> endless_tail;
  // When set (and endless_tail is not), the input is a FIFO whose writer sends `input` and
  // then holds it open without writing more until the program has ended.
  bool hold_open = false;
  // When not empty, the input is a FIFO whose writer sends `input`, then each of these in turn
  // after a pause of 100 ms, so that each comes to the program in a read of its own (a piece of
  // at most 4096 bytes goes in one write), then closes it (or holds it open, with hold_open).
  std::vector<std::string> pieces;
  // The program's standard descriptors 0, 1, 2 (bits 0, 1, 2) that are closed when it starts,
  // and whether its standard output is /dev/full instead of a file.
  unsigned closed_descriptors = 0;
  bool console_full = false;
  // Or standard output on a file of the directory, opened for reading and writing as it is
  // (`1<>file`), or on a pipe that nobody reads.
  std::string console_file;
  bool console_broken = false;
  std::optional<std::string> old_output;  // an answer left in the output file by an earlier run
  unsigned old_output_mode = 0644;        // and its permissions
  int old_output_flags = 0;               // and inode flags (chattr), where the file system has them
  std::string old_output_attribute;       // and an extended attribute of this name, where it may be set
  OutputSlot output = OutputSlot::none;
  int time_limit_ms = 20000;
  std::vector<std::string> args;  // the programs take none; bench/'s floor takes its task
  // More files in the directory (name, bytes), the program's standard input (else
  // /dev/null), and files whose bytes are read back after the run.
  std::vector<std::pair<std::string, std::string>> files;
  std::optional<std::string> console_input;
  std::vector<std::string> read_back;
  // More names in the directory, made after the files: (name, target) symbolic links, and
  // (name, existing file) hard links.
  std::vector<std::pair<std::string, std::string>> symlinks, hard_links;
  // The directory is read-only (mode 0555) during the run. Root ignores that, so a runner that
  // is root then runs the program as the user nobody (65534), as `as_nobody` does.
  bool read_only_directory = false;
  // A runner that is root runs the program as the user nobody (65534), who is given the
  // directory and its files, from a copy of the program that nobody may run wherever the build
  // tree is.
  bool as_nobody = false;
  // The program's creation mask; -1 keeps the runner's.
  int umask = -1;
  // A limit on the size of any file the program writes (RLIMIT_FSIZE); 0 for none. Its
  // standard error is a pipe then, which the limit does not touch.
  unsigned long file_size_limit = 0;
  // The program's standard input and output are one terminal, on which console_input is
  // typed; what it prints there is the outcome's console.
  bool console_terminal = false;
  // The output file is a FIFO, read by the runner while the program runs into output_fifo.
  bool output_is_fifo = false;
  long address_space_mib = 0;  // a limit on the program's address space; 0 for none
  // When set, the program runs in this existing directory, which is kept with whatever the
  // run left in it (bench/measure's repeated runs), instead of in a fresh one.
  std::string directory;
  // When not negative, a descriptor of the runner's that is the program's standard input instead
  // (a terminal's master side, whose reads fail once its slave side is closed); left open.
  int console_input_fd = -1;
};

struct Outcome {
  int exit_code = -1;  // -1 when the program did not exit by itself
  int signal = 0;      // the signal that ended it, if any
  bool timed_out = false;
  std::string err;
  std::string console;                                // the process's own standard output
  std::optional<std::string> out;                     // the output file; nullopt when absent
  std::vector<std::optional<std::string>> read_back;  // as Setup::read_back names them
  std::string output_fifo;                            // what came through an output FIFO
  unsigned out_mode = 0;  // the output path's type and permissions (not followed); 0: absent
  // The output file's inode flags and whether it has Setup::old_output_attribute; -1 and
  // false where they cannot be read.
  int out_flags = -1;
  bool out_attribute = false;
  // Peak resident memory. Linux counts the forked runner's own before the exec as well, so
  // this is at least the runner's size (about 4 MiB), and bench/measure keeps it that small.
  long peak_kib = 0;
  double wall_ms = 0, cpu_ms = 0;
};

// The path of a built program, by target name.
std::string program(const std::string& name);

// The words that run the built program at `path`: its emulator's (under emulation), then the
// path.
std::vector<std::string> command(const std::string& path);

// True when the programs run under an emulator, so that their time and memory are its own.
bool emulated();

// A new empty directory of the caller's alone (mode 0700) in the temporary folder, or with
// `for_nobody` in one that the user nobody can reach (the temporary folder, else /tmp);
// throws when none can be made.
std::string fresh_directory(bool for_nobody = false);

// The users a row that matters to root runs as: ourselves, and nobody too when we are root
// and a temporary folder that nobody can reach is there (else a one-line note says why not).
std::vector<bool> users();

// A file's bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

// A file's inode flags (chattr), -1 where they cannot be read; and setting them, or adding
// some, false where the file system has none or refuses.
int inode_flags(const std::string& file);
bool set_inode_flags(const std::string& file, int flags);
bool add_inode_flags(const std::string& file, int more);

// Runs `path` with setup.args in a new directory holding "<task>.in" (when setup.input is
// given) and the output slot; the directory is removed afterwards (but see Setup::directory).
Outcome run(const std::string& path, const std::string& task, const Setup& setup);

inline Outcome run(const std::string& path, const std::string& task, const std::string& input) {
  Setup setup;
  setup.input = input;
  return run(path, task, setup);
}

}  // namespace runner
