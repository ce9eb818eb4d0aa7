// Black-box runner: runs one built program in a directory laid out as a Setup says, each part
// of it one kind, with a time limit, and gives back its exit status, standard error, the output
// file (or its absence) and its peak memory. Used by every suite.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace runner {

// What stands as <task>.in when the program starts: nothing, these bytes (a std::string),
// bytes made longer by a hole (which reads as zero bytes), a copy of a file, a symbolic link,
// or a FIFO. A FIFO's writer waits for the program to open it and sends `head`; then each
// piece after a pause of 100 ms, so that each comes in a read of its own (one of at most 4096
// bytes in one write), and closes it; or holds it open, silent, until the program has ended;
// or sends `tail` again and again until the program stops reading.
struct NoInput {};
struct Sparse {
  std::string bytes;
  unsigned long long hole = 0;
};
struct CopyOf {
  std::string path;
};
struct LinkTo {
  std::string target;
};
struct Fifo {
  std::string head;
  std::vector<std::string> pieces;
};
struct HeldFifo {
  std::string head;
};
struct EndlessFifo {
  std::string head, tail;
};
using Input = std::variant<NoInput, std::string, Sparse, CopyOf, LinkTo, Fifo, HeldFifo, EndlessFifo>;

// What stands as <task>.out when the program starts: nothing; an answer left by an earlier run,
// with its permissions, inode flags (chattr, where the file system has them) and an extended
// attribute of this name (where it may be set); a directory; a symbolic link to /dev/full; or
// a FIFO that the runner reads while the program runs (into Outcome::output_fifo).
struct NoOutput {};
struct OldAnswer {
  std::string bytes;
  unsigned mode = 0644;
  int flags = 0;
  std::string attribute{};
};
struct OutputDirectory {};
struct OutputDevFull {};
struct OutputFifo {};
using Output = std::variant<NoOutput, OldAnswer, OutputDirectory, OutputDevFull, OutputFifo>;

// The program's standard input and output: /dev/null and a file read back as Outcome::console;
// standard input from a file of these bytes, or from a descriptor of the runner's (a
// terminal's master side, whose reads fail once its slave side is closed; left open); both one
// raw terminal, on which `typed` is typed and whose output is the console; or standard output
// on /dev/full, on a file of the directory opened for reading and writing as it is (`1<>file`),
// or on a pipe that nobody reads.
struct Captured {};
struct StdinBytes {
  std::string bytes;
};
struct StdinDescriptor {
  int fd = -1;
};
struct Terminal {
  std::string typed;
};
struct StdoutFull {};
struct StdoutOnFile {
  std::string name;
};
struct StdoutUnread {};
using Console = std::variant<Captured, StdinBytes, StdinDescriptor, Terminal, StdoutFull, StdoutOnFile, StdoutUnread>;

// More names in the directory: files (name, bytes), then (name, target) symbolic links and
// (name, existing file) hard links; and the files whose bytes are read back after the run.
struct Files {
  std::vector<std::pair<std::string, std::string>> written, symlinks, hard_links;
  std::vector<std::string> read_back;
};

// Where the program runs: a fresh directory, removed afterwards; one that a runner that is root
// gives to the user nobody (65534), as whom it runs the program, from a copy that nobody may run
// wherever the build tree is; one that is read-only (mode 0555) during the run, which root
// ignores, so a runner that is root runs the program as nobody there too.
struct FreshDirectory {};
struct ForNobody {};
struct ReadOnlyDirectory {};
using Place = std::variant<FreshDirectory, ForNobody, ReadOnlyDirectory>;

// The process itself: its arguments after its path (bench/'s floor takes its task), its
// creation mask (-1 keeps the runner's), and its standard descriptors 0, 1, 2 (bits 0, 1,
// 2) that are closed when it starts.
struct Process {
  std::vector<std::string> args;
  int umask = -1;
  unsigned closed_descriptors = 0;
};

// The wall time after which the program is killed, and limits on its address space and on the
// size of any file it writes (RLIMIT_FSIZE; its standard error is a pipe then, which the limit
// does not touch); 0 for none.
struct Limits {
  int time_ms = 20000;
  long address_space_mib = 0;
  unsigned long file_size = 0;
};

// One run's setup, each part of one kind where the kinds exclude each other.
struct Setup {
  Input input;
  Output output;
  Console console;
  Files files;
  Place place;
  Process process;
  Limits limits;
};

struct Outcome {
  int exit_code = -1;  // -1 when the program did not exit by itself
  int signal = 0;      // the signal that ended it, if any
  bool timed_out = false;
  std::string err;
  std::string console;                                // the process's own standard output
  std::optional<std::string> out;                     // the output file; nullopt when absent
  std::vector<std::optional<std::string>> read_back;  // as Setup::files names them
  std::string output_fifo;                            // what came through an output FIFO
  unsigned out_mode = 0;  // the output path's type and permissions (not followed); 0: absent
  // The output file's inode flags and whether it has the OldAnswer's attribute; -1 and false
  // where they cannot be read.
  int out_flags = -1;
  bool out_attribute = false;
  // Peak resident memory. Linux counts the forked runner's own before the exec as well, so
  // this is at least the runner's size (about 4 MiB).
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

// Runs `path` with setup.process.args in a directory holding "<task>.in" and "<task>.out" as
// the setup lays them; a fresh directory is removed afterwards.
Outcome run(const std::string& path, const std::string& task, const Setup& setup);

inline Outcome run(const std::string& path, const std::string& task, const std::string& input) {
  Setup setup;
  setup.input = input;
  return run(path, task, setup);
}

}  // namespace runner
