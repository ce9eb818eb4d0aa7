// The command line of every program and its whole run: --help, --version, --input and --output,
// usage errors with exit status 2, then the task bound and the program's body run.
#pragma once

#include <csignal>
#include <new>

#include "task.h"

namespace taskfile {

#ifndef CONTEST_BATCH_VERSION
#define CONTEST_BATCH_VERSION "unknown"
#endif

// What a program's --help (and so its manual page) says of it. The texts are sentences whose lines
// end in '\n' but for the last; --help indents them.
struct About {
  const char* program;   // its name
  const char* word;      // its task word, which names its files
  const char* computes;  // one sentence on what it computes
  const char* input;     // what the input file holds, in a few lines
  const char* answer;    // what the answer is and how it is written
};

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no file the run opens
// takes one of them and no message lands in it; true when descriptor 1 was closed.
inline bool open_standard_descriptors() {
  bool out_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    out_closed |= fd == 1;
    // The lowest free descriptor is taken, and the ones below fd are open by now.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::exit(1);
  }

  return out_closed;
}

// Writes the text to standard output for --help and --version; 0, or 1 with a line on standard
// error when it cannot be written.
inline int print_info(const About& about, const std::string& text, bool out_closed) {
  errno = out_closed ? EBADF : 0;
  bool ok = !out_closed && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  ok = ok && std::fflush(stdout) == 0;
  if (ok) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", about.program, std::strerror(errno ? errno : EIO));
  return 1;
}

// A usage error: one line on standard error naming the argument, exit status 2.
inline int usage_error(const About& about, const std::string& what) {
  std::fprintf(stderr, "%s: %s (see --help)\n", about.program, what.c_str());
  return 2;
}

// A text of About, every line indented by two blanks.
inline std::string indented(const char* text) {
  std::string out = "  ";
  for (const char* p = text; *p; ++p) out += *p == '\n' ? std::string("\n  ") : std::string(1, *p);
  return out + "\n";
}

// The text of --help. docs/help_to_man.sh turns it into the manual page, reading a line that ends
// in ':' as a heading and an indented one whose text starts with '-' as an option, its description
// after two blanks.
inline std::string help_text(const About& about) {
  const std::string program = about.program, in = std::string(about.word) + ".in",
                    out = std::string(about.word) + ".out";
  std::string help = "Usage: " + program + " [--input PATH] [--output PATH] [--] | --help | --version\n";
  help += std::string(about.computes) + "\n\nInput:\n" + indented(about.input) + "Answer:\n" + indented(about.answer);
  help += "Files:\n  Without arguments, run in the directory that holds " + in + ": reads the instance\n";
  help += "  from it and writes the answer to " + out + " there.\n";
  help += "Options:\n";
  help += "  --input PATH, --input=PATH    read the instance from PATH instead of " + in + "\n";
  help += "  --output PATH, --output=PATH  write the answer to PATH instead of " + out + "\n";
  help += "  -                             as PATH: standard input or standard output\n";
  help += "  --                            ends the options; no argument may follow it\n";
  help += "  -h, --help                    print this help and exit\n";
  help += "  --version                     print the name and version and exit\n";
  help += "Messages:\n  A rejection is one line on standard error, <program>: <file>: <what is wrong>.\n";
  help += "  Positions and element numbers in it count from 1.\n";
  help += "Exit status:\n  0 when the answer is written; 1 when the input is rejected or a file cannot be read\n";
  help += "  or written, with one line on standard error and no answer; 2 for a wrong argument.\n";
  return help;
}

// Whether arg is the option itself or the option with "=PATH" joined to it.
inline bool names_option(const std::string& arg, const std::string& option) {
  return arg.compare(0, option.size(), option) == 0 && (arg.size() == option.size() || arg[option.size()] == '=');
}

// --input and --output, in the forms "--input PATH" and "--input=PATH": the path taken at argv[k]
// (k moves past a separate path), or a usage error's exit status, which names the argument as
// given, one empty path or a missing one alike.
inline int take_path(const About& about, int argc, char** argv, int& k, const std::string& option, bool& given,
                     std::string& path) {
  const std::string arg = argv[k];
  const bool joined = arg.size() > option.size();  // "--input=..."
  if (given) return usage_error(about, "'" + option + "' is given twice");
  const char* value = joined ? argv[k] + option.size() + 1 : k + 1 < argc ? argv[k + 1] : "";
  if (!*value)
    return usage_error(about,
                       "'" + (joined ? shown(arg) : option) + "' needs a path, or - for standard " + option.substr(2));
  given = true;
  path = value;
  if (!joined) ++k;
  return -1;
}

// The command line: none runs the program on the task files; --input PATH and --output PATH (each
// once, also as --input=PATH, "-" for standard input or output) run it on those instead, and "--"
// ends the options, after which nothing may follow, as a program takes no operands. --help (or -h)
// prints the usage on standard output and --version the name and version, both alone, with exit
// status 0 (1 when they cannot be written); anything else gets one line on standard error naming
// the argument, exit status 2. Returns -1 to run, else the exit status.
inline int command_line(const About& about, int argc, char** argv, Files& files) {
  const std::string word = about.word;
  files.input = word + ".in";
  files.output = word + ".out";
  bool input_given = false, output_given = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      if (argc > 2)
        return usage_error(about, "'" + arg + "' goes alone, found '" + shown(argv[k == 1 ? 2 : 1]) + "' beside it");
      if (arg == "--version")
        return print_info(about, std::string(about.program) + " " + CONTEST_BATCH_VERSION + "\n", files.out_closed);
      return print_info(about, help_text(about), files.out_closed);
    }
    if (names_option(arg, "--input") || names_option(arg, "--output")) {
      const bool is_input = arg[2] == 'i';
      int status = take_path(about, argc, argv, k, is_input ? "--input" : "--output",
                             is_input ? input_given : output_given, is_input ? files.input : files.output);
      if (status >= 0) return status;
      continue;
    }
    // What follows "--" would be an operand, and no program takes one.
    if (arg == "--" && k + 1 < argc) return usage_error(about, "unexpected argument '" + shown(argv[k + 1]) + "'");
    if (arg != "--") return usage_error(about, "unexpected argument '" + shown(arg) + "'");
  }

  return -1;
}

// A program's whole run: makes sure the standard descriptors are open, handles the command line,
// binds the task files, then runs body(task). Running out of memory anywhere is a rejection like
// any other.
template <class Body>
int run(const About& about, int argc, char** argv, Body&& body) {
  // A reader that has gone, or a file-size limit, makes the answer's write fail, reported like any
  // other failure, instead of ending the run without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  Files files;
  files.out_closed = open_standard_descriptors();
  if (int status = command_line(about, argc, argv, files); status >= 0) return status;
  Task task(about.program, files);
  try {
    body(task);
  } catch (const std::bad_alloc&) {
    task.reject("not enough memory for the instance");
  }

  return 0;
}

}  // namespace taskfile
