// Every program against what a user can make and no judge sends: a 1 TiB hole, FIFOs that
// keep writing or stay open, /dev/zero, endless tokens, closed descriptors, old answers, links
// or devices as outputs, arguments, --input and --output, the manual page against the help.
// Each ends at once, in the instance's memory, with the answer or a rejection, no stale answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"
#include "runner.h"
#include "verdicts.h"

namespace {

struct Subject {
  std::string program, task, instance, answer;
  // An endless run of `endless` after `head`: rejected with `message`, or answered `answer`
  // when the message is empty.
  std::string head, endless, message;
  // An instance whose answer has more than 3 bytes, and that answer.
  std::string wide_instance, wide_answer;
};

// Each program's rows from its record: a valid instance, an endless token or line after a
// head, and an instance whose answer has more than 3 bytes.
std::vector<Subject> subjects() {
  std::vector<Subject> table;
  for (const records::Record& r : records::tree().records)
    table.push_back({r.program, r.task, r.instance.input, r.instance.answer, r.endless.head,
                     std::string(1, r.endless.byte), r.endless.message, r.wide.input, r.wide.answer});
  return table;
}

void PrintTo(const Subject& subject, std::ostream* os) { *os << subject.program; }

class Environment : public ::testing::TestWithParam<Subject> {
 protected:
  runner::Outcome run(runner::Setup setup) {
    setup.limits.time_ms = 10000;
    return runner::run(runner::program(GetParam().program), GetParam().task, setup);
  }
};

TEST_P(Environment, HugeSparseTailChangesNothing) {
  const Subject& s = GetParam();
  runner::Setup plain;
  plain.input = s.instance;
  runner::Outcome without = run(plain);
  runner::Setup sparse;
  sparse.input = runner::Sparse{s.instance, 1ull << 40};
  runner::Outcome with = run(sparse);
  ASSERT_TRUE(answered(without, s.answer));
  EXPECT_TRUE(answered(with, s.answer));
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(with.peak_kib, without.peak_kib + 4096);
#endif
}

TEST_P(Environment, FifoThatKeepsWritingAfterTheInstance) {
  const Subject& s = GetParam();
  runner::Setup fifo;
  fifo.input = runner::EndlessFifo{s.instance, " more and more bytes\n"};
  EXPECT_TRUE(answered(run(fifo), s.answer));
}

// A writer that sends the whole instance and then waits with the FIFO open, as a process
// waiting for the answer does: the answer is due at once, not when the writer gives up.
TEST_P(Environment, FifoHeldOpenAfterTheInstance) {
  const Subject& s = GetParam();
  runner::Setup held;
  held.input = runner::HeldFifo{s.instance};
  held.limits.time_ms = 5000;
  EXPECT_TRUE(answered(runner::run(runner::program(s.program), s.task, held), s.answer));
}

// Closed standard descriptors are opened on /dev/null first, so no task file takes one:
// the answer still lands in the output file, and a rejection's message never does.
TEST_P(Environment, ClosedStandardDescriptors) {
  const Subject& s = GetParam();
  for (unsigned closed = 1; closed <= 7; ++closed) {
    runner::Setup setup;
    setup.input = s.instance;
    setup.process.closed_descriptors = closed;
    runner::Outcome o = run(setup);
    EXPECT_EQ(o.exit_code, 0) << closed;
    EXPECT_EQ(o.out, s.answer) << closed;
    setup.input = "?";
    o = run(setup);
    EXPECT_EQ(o.exit_code, 1) << closed;
    EXPECT_TRUE(!o.out || o.out->empty()) << closed << ": " << *o.out;
    if (!(closed & 4)) {
      EXPECT_EQ(o.err.rfind(s.program + ": " + s.task + ".in: ", 0), 0u) << o.err;
    }
  }
}

// --help and --version that cannot be written say so on standard error and exit 1.
TEST_P(Environment, UnwritableHelpAndVersionAreReported) {
  const Subject& s = GetParam();
  for (const char* arg : {"--help", "--version"}) {
    runner::Setup full;
    full.process.args = {arg};
    full.console = runner::StdoutFull{};
    runner::Outcome o = run(full);
    EXPECT_EQ(o.exit_code, 1) << arg;
    EXPECT_EQ(o.err, s.program + ": cannot write to standard output: No space left on device\n");
    runner::Setup closed;
    closed.process.args = {arg};
    closed.process.closed_descriptors = 2;
    o = run(closed);
    EXPECT_EQ(o.exit_code, 1) << arg;
    EXPECT_EQ(o.err, s.program + ": cannot write to standard output: Bad file descriptor\n");
  }
}

TEST_P(Environment, DevZeroIsRejected) {
  runner::Setup zero;
  zero.input = runner::LinkTo{"/dev/zero"};
  EXPECT_TRUE(rejected(run(zero), GetParam().program, GetParam().task + ".in"));
}

TEST_P(Environment, EndlessTokenOrLine) {
  const Subject& s = GetParam();
  runner::Setup endless;
  endless.input = runner::EndlessFifo{s.head, std::string(4096, s.endless[0])};
  runner::Outcome o = run(endless);
  if (s.message.empty()) {
    EXPECT_TRUE(answered(o, s.answer));
  } else {
    EXPECT_TRUE(rejected(o, s.program, s.task + ".in"));
    EXPECT_EQ(o.err, s.program + ": " + s.task + ".in: " + s.message + "\n");
  }
}

TEST_P(Environment, FailedRunLeavesNoStaleAnswer) {
  const Subject& s = GetParam();
  runner::Setup missing;
  missing.output = runner::OldAnswer{s.answer};
  EXPECT_TRUE(rejected(run(missing), s.program, s.task + ".in"));
  runner::Setup malformed = missing;
  malformed.input = "?";
  EXPECT_TRUE(rejected(run(malformed), s.program, s.task + ".in"));
  runner::Setup directory = missing;
  directory.input = runner::LinkTo{"."};
  EXPECT_TRUE(rejected(run(directory), s.program, s.task + ".in"));
}

// An old answer is replaced whole, its permissions kept; an output that is a link (symbolic or
// hard) or a device is written through, and the link kept; an old answer in a directory that
// cannot be changed is written in place, and emptied by a failed run.
TEST_P(Environment, OldAnswersAndOutputsThatAreNotPlainFiles) {
  const Subject& s = GetParam();
  const std::string out = s.task + ".out";
  runner::Setup old;
  old.input = s.instance;
  old.output = runner::OldAnswer{std::string(5000, 'x') + "\n", 0666};  // more than the usual creation mask leaves
  runner::Outcome o = run(old);
  EXPECT_TRUE(answered(o, s.answer));
  EXPECT_EQ(o.out_mode, static_cast<unsigned>(S_IFREG | 0666));

  runner::Setup link;
  link.input = s.instance;
  link.files.written = {{"target", "old answer\n"}};
  link.files.symlinks = {{out, "target"}};
  link.files.read_back = {"target"};
  o = run(link);
  EXPECT_TRUE(answered(o, s.answer));
  EXPECT_TRUE(S_ISLNK(o.out_mode));
  EXPECT_EQ(o.read_back[0], s.answer);

  runner::Setup hard = link;
  hard.files.symlinks.clear();
  hard.files.hard_links = {{out, "target"}};
  o = run(hard);
  EXPECT_TRUE(answered(o, s.answer));
  EXPECT_EQ(o.read_back[0], s.answer);  // the other name sees the answer too

  runner::Setup device;
  device.input = s.instance;
  device.files.symlinks = {{out, "/dev/null"}};
  o = run(device);
  EXPECT_EQ(o.exit_code, 0) << describe(o);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(S_ISLNK(o.out_mode));

  runner::Setup fixed;
  fixed.input = s.instance;
  fixed.output = runner::OldAnswer{"an old answer, longer than the new\n"};
  fixed.place = runner::ReadOnlyDirectory{};
  EXPECT_TRUE(answered(run(fixed), s.answer));
  fixed.input = "?";
  o = run(fixed);
  EXPECT_TRUE(rejected(o, s.program, s.task + ".in"));
  EXPECT_EQ(o.out, "");
}

// An old answer's mode is what the next run finds: a new file takes its place only where it
// would get that mode itself, so under any creation mask the run is answered, the mode stays,
// and the run after it is answered too; as the user nobody as well when the suite is root.
TEST_P(Environment, OldAnswersKeepTheirModeUnderAnyCreationMask) {
  const Subject& s = GetParam();
  const std::pair<unsigned, int> cases[] = {{0644, 022}, {0600, 022}, {0600, 0277}, {0600, 0377}, {0666, 002}};
  for (bool as_nobody : runner::users()) {
    for (auto [mode, mask] : cases) {
      runner::Setup setup;
      setup.input = s.instance;
      setup.output = runner::OldAnswer{"an old answer, longer than the new\n", mode};
      setup.process.umask = mask;
      if (as_nobody) setup.place = runner::ForNobody{};
      for (int again = 0; again < 2; ++again) {
        runner::Outcome o = run(setup);
        EXPECT_TRUE(answered(o, s.answer)) << std::oct << mode << " under " << mask << (again ? ", again" : "");
        EXPECT_EQ(o.out_mode, S_IFREG | mode) << std::oct << mode << " under " << mask;
        setup.output = runner::OldAnswer{s.answer, mode};
      }
    }
  }
}

// Whether the temporary folder's file system takes inode flags and attributes of a namespace.
bool takes_flags() {
  std::string dir = runner::fresh_directory(), file = dir + "/probe";
  std::ofstream(file) << "x";
  bool ok = runner::add_inode_flags(file, FS_NODUMP_FL);
  std::filesystem::remove_all(dir);
  return ok;
}

bool takes_attribute(const std::string& name) {
  std::string dir = runner::fresh_directory(), file = dir + "/probe";
  std::ofstream(file) << "x";
  bool ok = setxattr(file.c_str(), name.c_str(), "x", 1, 0) == 0;
  std::filesystem::remove_all(dir);
  return ok;
}

// An old answer with inode flags or an extended attribute, even one only root may list, is
// written in place and keeps them.
TEST_P(Environment, OldAnswersKeepTheirFlagsAndAttributes) {
  const Subject& s = GetParam();
  if (!takes_flags()) GTEST_SKIP() << "the temporary folder's file system has no inode flags";
  auto with_old = [&](int flag, const std::string& attribute) {
    runner::Setup setup;
    setup.input = s.instance;
    setup.output = runner::OldAnswer{"an old answer, longer than the new\n", 0644, flag, attribute};
    runner::Outcome o = run(setup);
    EXPECT_TRUE(answered(o, s.answer)) << flag << " " << attribute;
    return o;
  };
  for (int flag : {FS_NODUMP_FL, FS_NOATIME_FL, FS_SYNC_FL, FS_UNRM_FL})
    EXPECT_EQ(with_old(flag, "").out_flags & flag, flag) << "flag " << flag << " lost";
  for (const char* name : {"user.note", "trusted.note"}) {
    if (!takes_attribute(name)) continue;  // trusted.* is root's alone
    EXPECT_TRUE(with_old(0, name).out_attribute) << name << " lost";
  }
}

// A new output is made as fopen makes one: 0666 less the creation mask.
TEST_P(Environment, NewOutputsTakeTheCreationMask) {
  const Subject& s = GetParam();
  for (bool as_nobody : runner::users()) {
    for (int mask : {002, 022, 077}) {
      runner::Setup setup;
      setup.input = s.instance;
      setup.process.umask = mask;
      if (as_nobody) setup.place = runner::ForNobody{};
      runner::Outcome o = run(setup);
      EXPECT_TRUE(answered(o, s.answer));
      EXPECT_EQ(o.out_mode, S_IFREG | (0666 & ~static_cast<unsigned>(mask))) << std::oct << mask;
    }
  }
}

// A write that fails part way, here at a file-size limit of 1, 2 or 3 bytes, is reported like a
// full disk and leaves no part of the answer, whether the old answer is replaced or written in
// place; the limit ends the write, not the run.
TEST_P(Environment, AFileSizeLimitLeavesNoPartOfAnAnswer) {
  const Subject& s = GetParam();
  runner::Setup unlimited;
  unlimited.input = s.wide_instance;
  ASSERT_TRUE(answered(run(unlimited), s.wide_answer));
  for (unsigned old_mode : {0644u, 0600u}) {
    for (unsigned long limit : {1ul, 2ul, 3ul}) {
      runner::Setup setup;
      setup.input = s.wide_instance;
      setup.output = runner::OldAnswer{"", old_mode};
      setup.limits.file_size = limit;
      runner::Outcome o = run(setup);
      EXPECT_TRUE(rejected(o, s.program, s.task + ".out")) << limit << ", old mode " << std::oct << old_mode;
      EXPECT_EQ(o.err, s.program + ": " + s.task + ".out: cannot write the answer: File too large\n");
    }
  }
}

// Standard output is the caller's: written where it stands, never emptied, so a file opened
// for reading and writing (`1<>file`) keeps what lies beyond the answer.
TEST_P(Environment, StandardOutputIsNotEmptied) {
  const Subject& s = GetParam();
  runner::Setup setup;
  const std::string old = std::string(40, '#') + "\n";
  setup.files.written = {{"other.in", s.instance}, {"console.txt", old}};
  setup.console = runner::StdoutOnFile{"console.txt"};
  setup.process.args = {"--input", "other.in", "--output", "-"};
  setup.files.read_back = {"console.txt"};
  runner::Outcome o = run(setup);
  EXPECT_EQ(o.exit_code, 0) << describe(o);
  EXPECT_EQ(o.read_back[0], s.answer + old.substr(s.answer.size()));
}

// Outputs that are not files are written as they are: a FIFO stays a FIFO and its reader
// gets the answer; one terminal as both input and output is not the same file twice.
TEST_P(Environment, OutputsThatAreNotFiles) {
  const Subject& s = GetParam();
  runner::Setup fifo;
  fifo.input = s.instance;
  fifo.output = runner::OutputFifo{};
  runner::Outcome o = run(fifo);
  EXPECT_EQ(o.exit_code, 0) << describe(o);
  EXPECT_TRUE(S_ISFIFO(o.out_mode)) << std::oct << o.out_mode;
  EXPECT_EQ(o.output_fifo, s.answer);
  runner::Setup terminal;
  terminal.console = runner::Terminal{s.instance};
  terminal.process.args = {"--input", "-", "--output", "-"};
  o = run(terminal);
  EXPECT_EQ(o.exit_code, 0) << describe(o);
  EXPECT_EQ(o.console, s.answer);
}

TEST_P(Environment, CommandLineLeavesTheTaskFilesAlone) {
  const Subject& s = GetParam();
  auto with_args = [&](std::vector<std::string> args) {
    runner::Setup setup;
    setup.input = s.instance;
    setup.output = runner::OldAnswer{"old answer\n"};
    setup.process.args = std::move(args);
    return run(setup);
  };
  for (const char* help : {"--help", "-h"}) {
    runner::Outcome o = with_args({help});
    EXPECT_EQ(o.exit_code, 0) << describe(o);
    EXPECT_EQ(o.console.rfind("Usage: " + s.program + " [--input PATH] [--output PATH] [--] | --help | --version\n", 0),
              0u)
        << o.console;
    // The program's own lines on its input and answer, under their headings.
    for (const std::string& part :
         std::vector<std::string>{"\nInput:\n  ", "\nAnswer:\n  ", "--input=PATH", s.task + ".in", s.task + ".out"})
      EXPECT_NE(o.console.find(part), std::string::npos) << part << " in " << o.console;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "old answer\n");
  }
  runner::Outcome version = with_args({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.console, s.program + " " + CONTEST_BATCH_VERSION + "\n");
  EXPECT_EQ(version.out, "old answer\n");
  // Each usage error names the argument at fault.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
      {{"foo"}, "unexpected argument 'foo'"},
      {{"-x"}, "unexpected argument '-x'"},
      {{""}, "unexpected argument ''"},
      {{"--help", "more"}, "'--help' goes alone, found 'more' beside it"},
      {{"--input", "a", "--version"}, "'--version' goes alone, found '--input' beside it"},
      {{"--input"}, "'--input' needs a path, or - for standard input"},
      {{"--output", ""}, "'--output' needs a path, or - for standard output"},
      {{"--input", "a", "--input", "b"}, "'--input' is given twice"},
      {{"--output", "a", "extra"}, "unexpected argument 'extra'"},
      {{"--input="}, "'--input=' needs a path, or - for standard input"},
      {{"--output=", "a"}, "'--output=' needs a path, or - for standard output"},
      {{"--input=a", "--input", "b"}, "'--input' is given twice"},
      {{"--output", "a", "--output=b"}, "'--output' is given twice"},
      {{"--inputs=a"}, "unexpected argument '--inputs=a'"},
      {{"--help=a"}, "unexpected argument '--help=a'"},
      {{"--", "extra"}, "unexpected argument 'extra'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--input", "a", "--", "--"}, "unexpected argument '--'"},
      {{"--help", "--"}, "'--help' goes alone, found '--' beside it"},
  };
  for (const auto& [args, message] : bad) {
    runner::Outcome o = with_args(args);
    EXPECT_EQ(o.exit_code, 2) << describe(o);
    EXPECT_EQ(o.err, s.program + ": " + message + " (see --help)\n");
    EXPECT_EQ(o.console, "");
    EXPECT_EQ(o.out, "old answer\n");
  }
}

// The manual page made from the help at build time, ungzipped; empty when there is none.
std::string manual_page(const std::string& program) {
  const std::string page = std::filesystem::path(runner::program(program)).parent_path().parent_path().string() +
                           "/man/" + program + ".1.gz";
  std::string text;
  if (!std::filesystem::exists(page)) return text;
  std::FILE* gzip = popen(("gzip -dc '" + page + "'").c_str(), "r");
  char chunk[4096];
  for (std::size_t got; gzip && (got = std::fread(chunk, 1, sizeof chunk, gzip)) > 0;) text.append(chunk, got);
  if (gzip) pclose(gzip);
  return text;
}

// What a help line says, as the manual page spells it: the minus signs escaped.
std::string in_troff(std::string text) {
  for (std::size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) text.insert(at, "\\");
  return text;
}

// Every line of --help is in the manual page: a heading as a section, an option and its
// description as an entry, the rest as text; so the page is made, whole, from this help.
void expect_page_holds_help(const std::string& program, const runner::Outcome& help) {
  ASSERT_EQ(help.exit_code, 0) << describe(help);
  const std::string page = manual_page(program);
  ASSERT_NE(page, "") << "no manual page for " << program;
  EXPECT_EQ(page.rfind(".TH ", 0), 0u) << page;
  EXPECT_NE(page.find(".SH NAME\n" + program + " \\- "), std::string::npos) << page;
  std::istringstream lines(help.console);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Usage: ", 0) == 0) line = line.substr(7 + program.size() + 1);
    if (line.empty()) continue;
    std::vector<std::string> parts;
    if (line.back() == ':' && line[0] != ' ') {
      std::string heading = line.substr(0, line.size() - 1);
      for (char& c : heading) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      parts.push_back("\n.SH " + heading + "\n");
    } else {
      // A line indented by two, an option or a term, is its tag and its text.
      bool tagged = line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ';
      line = line.substr(line.find_first_not_of(' '));
      std::size_t gap = tagged ? line.find("  ") : std::string::npos;
      parts.push_back(line.substr(0, gap));
      if (gap != std::string::npos) parts.push_back(line.substr(line.find_first_not_of(' ', gap)));
    }
    for (const std::string& part : parts) EXPECT_NE(page.find(in_troff(part)), std::string::npos) << part;
  }
}

TEST_P(Environment, ManualPageHoldsTheHelp) {
  runner::Setup setup;
  setup.process.args = {"--help"};
  expect_page_holds_help(GetParam().program, run(setup));
}

TEST(ManualPages, TheJudgesHoldsItsHelp) {
  runner::Setup setup;
  setup.process.args = {"--help"};
  expect_page_holds_help("judge", runner::run(runner::program("judge"), "none", setup));
}

// --input and --output: other paths, standard input and output ("-"), a FIFO, a missing
// path (named in the message), and an old answer in the given output, gone after a failure.
TEST_P(Environment, InputAndOutputPaths) {
  const Subject& s = GetParam();
  auto with = [&](std::vector<std::string> args, runner::Setup setup = {}) {
    setup.process.args = std::move(args);
    setup.files.read_back = {"other.out"};
    return run(setup);
  };
  runner::Setup other_in;
  other_in.files.written = {{"other.in", s.instance}};
  runner::Outcome o = with({"--input", "other.in"}, other_in);
  EXPECT_TRUE(answered(o, s.answer));
  o = with({"--input", "other.in", "--output", "other.out"}, other_in);
  EXPECT_EQ(o.exit_code, 0) << describe(o);
  EXPECT_EQ(o.read_back[0], s.answer);
  EXPECT_EQ(o.out, std::nullopt);
  // The joined forms and a closing "--" name the same paths as the separate ones.
  const std::vector<std::vector<std::string>> same = {
      {"--input=other.in", "--output=other.out"},
      {"--output=other.out", "--input", "other.in", "--"},
      {"--input", "other.in", "--output=other.out"},
      {"--input=other.in", "--output", "other.out"},
  };
  for (const auto& args : same) {
    o = with(args, other_in);
    EXPECT_EQ(o.exit_code, 0) << args[0] << " " << args[1] << ": " << describe(o);
    EXPECT_EQ(o.read_back[0], s.answer) << args[0] << " " << args[1];
    EXPECT_EQ(o.out, std::nullopt) << args[0] << " " << args[1];
  }
  runner::Setup piped;
  piped.console = runner::StdinBytes{s.instance};
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--input", "-", "--output", "-"}, {"--input=-", "--output=-", "--"}}) {
    o = with(args, piped);
    EXPECT_EQ(o.exit_code, 0) << args[0] << ": " << describe(o);
    EXPECT_EQ(o.console, s.answer) << args[0];
    EXPECT_EQ(o.out, std::nullopt) << args[0];
  }
  // "--" alone runs on the task files; a path after "=" may itself hold "=" or start with "-".
  runner::Setup plain;
  plain.input = s.instance;
  EXPECT_TRUE(answered(with({"--"}, plain), s.answer));
  runner::Setup odd = other_in;
  odd.files.written = {{"-a=b.in", s.instance}};
  o = with({"--input=-a=b.in", "--output=other.out"}, odd);
  EXPECT_EQ(o.exit_code, 0) << describe(o);
  EXPECT_EQ(o.read_back[0], s.answer);
  runner::Setup fifo;
  fifo.input = runner::HeldFifo{s.instance};
  fifo.limits.time_ms = 5000;
  o = with({"--output", "other.out", "--input", s.task + ".in"}, fifo);
  EXPECT_EQ(o.exit_code, 0) << describe(o);
  EXPECT_EQ(o.read_back[0], s.answer);
  o = with({"--input", "missing.in", "--output", "other.out"}, runner::Setup{});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, s.program + ": missing.in: cannot open for reading: No such file or directory\n");
  runner::Setup stale;
  stale.files.written = {{"other.in", "?"}, {"other.out", s.answer}};
  o = with({"--input", "other.in", "--output", "other.out"}, stale);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err.rfind(s.program + ": other.in: ", 0), 0u) << o.err;
  EXPECT_TRUE(!o.read_back[0] || o.read_back[0]->empty()) << *o.read_back[0];
  // The output must not be the input, by any name or descriptor: writing it would destroy the
  // instance first; and an input that cannot be opened is not emptied as the output.
  const std::string too = "is the input file too; the answer would overwrite the instance\n";
  auto input_kept = [&](const runner::Outcome& run) {
    return run.read_back.size() > 1 && run.read_back[1] == s.instance;
  };
  auto with_in = [&](std::vector<std::string> args, runner::Setup setup) {
    setup.process.args = std::move(args);
    setup.files.read_back = {"other.out", "other.in"};
    return run(setup);
  };
  o = with_in({"--input", "other.in", "--output", "./other.in"}, other_in);
  EXPECT_EQ(o.err, s.program + ": ./other.in: " + too);
  EXPECT_TRUE(input_kept(o));
  runner::Setup onto_input = other_in;
  onto_input.console = runner::StdoutOnFile{"other.in"};
  o = with_in({"--input", "other.in", "--output", "-"}, onto_input);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, s.program + ": standard output: " + too);
  EXPECT_TRUE(input_kept(o));
  o = with_in({"--input", "other.in/", "--output", "other.in"}, other_in);
  EXPECT_EQ(o.err, s.program + ": other.in/: cannot open for reading: Not a directory\n");
  EXPECT_TRUE(input_kept(o));
  // A reader that has gone: the failed write is reported, not a silent death by SIGPIPE.
  runner::Setup broken = other_in;
  broken.console = runner::StdoutUnread{};
  o = with({"--input", "other.in", "--output", "-"}, broken);
  EXPECT_EQ(o.exit_code, 1) << describe(o);
  EXPECT_EQ(o.err, s.program + ": standard output: cannot write the answer: Broken pipe\n");
}

// Standard output closed when the run starts cannot take the answer: "--output -" is refused,
// never written into the /dev/null that stands on descriptor 1 then. Where neither the input nor
// the output opens (a missing directory, a directory, a closed standard output, a directory
// that cannot be written), the input's failure is the one reported.
TEST_P(Environment, OutputsThatCannotBeOpened) {
  const Subject& s = GetParam();
  for (unsigned closed : {2u, 3u}) {
    runner::Setup setup;
    setup.files.written = {{"other.in", s.instance}};
    setup.process.closed_descriptors = closed;
    setup.process.args = {"--input", "other.in", "--output", "-"};
    runner::Outcome o = run(setup);
    EXPECT_EQ(o.exit_code, 1) << closed << ": " << describe(o);
    EXPECT_EQ(o.err, s.program + ": standard output: cannot open for writing: Bad file descriptor\n") << closed;
  }
  const std::string missing = ": cannot open for reading: No such file or directory\n";
  runner::Setup elsewhere, directory, closed, read_only;
  elsewhere.process.args = {"--input", "missing.in", "--output", "none/other.out"};
  directory.output = runner::OutputDirectory{};
  closed.process.closed_descriptors = 2;
  closed.process.args = {"--input", "missing.in", "--output", "-"};
  read_only.place = runner::ReadOnlyDirectory{};
  const std::pair<const char*, const runner::Setup*> cases[] = {
      {"a missing directory", &elsewhere}, {"a directory", &directory}, {"closed", &closed}, {"read-only", &read_only}};
  for (const auto& [output, setup] : cases) {
    runner::Outcome o = run(*setup);
    const std::string input = setup->process.args.empty() ? s.task + ".in" : "missing.in";
    EXPECT_TRUE(rejected(o, s.program, input)) << output;
    EXPECT_EQ(o.err, s.program + ": " + input + missing) << output;
  }
}

// A terminal's master side, read after its slave side has sent the instance and closed, gives
// those bytes and then fails every read (EIO). An instance sent whole is answered, nothing after
// its last item being read; one whose last item needs a byte more to end it (a token or a line,
// which only what follows ends) or that lacks a byte reports the failed read, and is not
// answered from the bytes before it. window_chains' last item is the n-th digit of its word,
// whole at that digit.
TEST_P(Environment, AFailedReadAfterTheTypedInstanceIsReported) {
  const Subject& s = GetParam();
  const std::string unended = s.instance.substr(0, s.instance.find_last_not_of(" \n") + 1);
  const struct {
    std::string typed;
    bool answered;
  } table[] = {
      {s.instance, true},
      {unended, s.program == "window_chains"},
      {unended.substr(0, unended.size() - 1), false},
  };
  for (const auto& t : table) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    cfmakeraw(&mode);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
    ASSERT_EQ(write(slave, t.typed.data(), t.typed.size()), static_cast<ssize_t>(t.typed.size()));
    close(slave);
    runner::Setup setup;
    setup.console = runner::StdinDescriptor{master};
    setup.process.args = {"--input", "-"};
    runner::Outcome o = run(setup);
    close(master);
    if (t.answered) {
      EXPECT_TRUE(answered(o, s.answer)) << t.typed;
    } else {
      EXPECT_TRUE(rejected(o, s.program, "standard input")) << t.typed;
      EXPECT_EQ(o.err, s.program + ": standard input: cannot read: Input/output error\n") << t.typed;
    }
  }
}

// An input that cannot be opened or read is named as given, whole up to 4096 bytes, with what
// the system said: a directory opens, and its read fails.
TEST_P(Environment, UnreadableInputIsNamedWithTheReason) {
  const Subject& s = GetParam();
  const std::string deep = std::string(40, 'd') + "/" + std::string(40, 'e') + "/missing.in";
  const std::string longest(4096, 'x');
  struct Case {
    std::string path, shown, reason;
  } table[] = {
      {".", ".", "cannot read: Is a directory"},
      {deep, deep, "cannot open for reading: No such file or directory"},
      {longest, longest, "cannot open for reading: File name too long"},
      {longest + "x", longest + "...", "cannot open for reading: File name too long"},
  };
  for (const Case& c : table) {
    runner::Setup setup;
    setup.process.args = {"--input", c.path};
    runner::Outcome o = run(setup);
    EXPECT_TRUE(rejected(o, s.program, c.shown)) << c.path.substr(0, 100);
    EXPECT_EQ(o.err, s.program + ": " + c.shown + ": " + c.reason + "\n");
  }
}

// Under the sanitizers a report must never pass for a rejection, which also exits 1: both
// option variables reach every test and, through it, every program it starts.
TEST(SanitizerOptions, ReachTheTests) {
#ifdef __SANITIZE_ADDRESS__
  const char* asan = std::getenv("ASAN_OPTIONS");
  const char* ubsan = std::getenv("UBSAN_OPTIONS");
  ASSERT_NE(asan, nullptr);
  ASSERT_NE(ubsan, nullptr);
  EXPECT_NE(std::string(asan).find("exitcode=86"), std::string::npos) << asan;
  EXPECT_NE(std::string(ubsan).find("exitcode=87"), std::string::npos) << ubsan;
#else
  GTEST_SKIP() << "only the sanitizer build sets them";
#endif
}

// A record of this tree without its bench rows.
std::string record_without_bench(const std::string& program) {
  std::ifstream file(std::string(SOURCE_DIR) + "/records/" + program + ".txt");
  std::string kept;
  for (std::string line; std::getline(file, line);)
    if (line.rfind("bench-", 0) != 0) kept += line + "\n";
  return kept;
}

// The bench on a tree of the two stair programs, step_direct with the bench rows given: its
// exit status and standard error. Nothing is timed: instances, the launcher, the empty program
// and step_direct are stand-ins, the first making an empty instance, the second running its
// program and saying it took no time, the last rejecting its input; so a row is refused before
// anything runs, or step_direct runs and fails.
std::pair<int, std::string> bench_with_rows(const std::string& rows) {
  const std::string tree = runner::fresh_directory();
  for (const char* dir : {"/records", "/bin", "/work"}) std::filesystem::create_directories(tree + dir);
  std::ofstream(tree + "/programs.txt") << "step_direct stair\nstep_search stair\n";
  const std::string bench = "bench-yardstick: empty\nbench-runs: 1\n";
  std::ofstream(tree + "/records/step_direct.txt") << record_without_bench("step_direct") << bench << rows;
  std::ofstream(tree + "/records/step_search.txt") << record_without_bench("step_search") << bench;
  const std::pair<const char*, const char*> stand_ins[] = {
      {"instances", ": > \"$1\"\n"},
      {"launch", "shift 2\ncd \"$1\" && shift && \"$@\" </dev/null >/dev/null\necho \"$? 0 0 0 0\"\n"},
      {"empty", "exit 0\n"},
      {"step_direct", "head -c 1 stair.in >/dev/null\necho 'step_direct: refused' >&2\nexit 1\n"},
  };
  for (const auto& [name, script] : stand_ins) {
    std::ofstream(tree + "/bin/" + name) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(tree + "/bin/" + name, std::filesystem::perms::owner_all);
  }
  runner::Setup setup;
  setup.process.args = {tree, tree + "/bin", tree + "/work", "1"};
  setup.limits.time_ms = 60000;
  const runner::Outcome o = runner::run(runner::program("bench_driver"), "none", setup);
  std::filesystem::remove_all(tree);
  return {o.exit_code, o.err};
}

// A target the bench does not know would leave its row timed without one, and "all targets
// met": each such row is refused, named, before anything is run.
TEST(Bench, RefusesATargetItDoesNotKnow) {
  const char* rows[] = {
      "bench-instance: stair-plain numbers 0 0 10 6 3 2 emtpy 1.15\n",
      "bench-instance: stair-plain numbers 0 0 10 6 3 2 empty\n",
      "bench-instance: stair-plain numbers 0 0 10 6 3 2 floor 1.15\n",
      "bench-instance: stair-plain numbers 0 0 10 6 3 2 empty 1.15 raw 2\n",
      "bench-instance: stair-plain numbers 0 0 10 6 3 2 empty x\n",
      "bench-instance: stair-plain numbers 0 0 10 6 3 2\n",
  };
  for (const char* row : rows) {
    const auto [status, said] = bench_with_rows(row);
    EXPECT_EQ(status, 1) << row;
    EXPECT_NE(said.find("bench-instance stair-plain: targets"), std::string::npos) << row << said;
    EXPECT_EQ(said.find("step_direct failed"), std::string::npos) << row << said;
  }
  // Well-formed rows go on to be run, where the stand-in fails.
  for (const char* row : {"bench-instance: stair-plain numbers 0 0 10 6 3 2 empty 1.15\n",
                          "bench-instance: stair-plain numbers 0 0 10 6 3 2 -\n"}) {
    const auto [status, said] = bench_with_rows(row);
    EXPECT_EQ(status, 1) << row << said;
    EXPECT_EQ(said, "bench_driver: step_direct failed: step_direct: refused (exit 1)\n") << row;
  }
}

// A program that fails on the FIFO row ends the bench with its message, not in silence.
TEST(Bench, SaysWhyTheFifoRowFailed) {
  const auto [status, said] = bench_with_rows("bench-fifo: 1000 01 8\n");
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("step_direct, 1000 digits through a FIFO failed: step_direct: refused"), std::string::npos)
      << said;
}

// The bench's starter runs its program in the directory given, on /dev/null as standard input
// and output, and says how it ended: its exit status or signal, CPU and wall time and peak
// memory; bad arguments are refused.
TEST(Bench, TheLauncherSaysHowItsChildEnded) {
  if (runner::emulated()) GTEST_SKIP() << "the launcher, emulated, cannot start a program built for another processor";
  const std::string launch = runner::program("launch");
  struct Case {
    std::string input;
    std::vector<std::string> args;
    int status;
    std::string starts;  // of the launcher's line
  } table[] = {
      {"0 0 10 6 3 2\n", {"-p", "1000"}, 0, "0 0 "},
      {"x", {}, 0, "1 0 "},
      {"0 0 10 6 3 2\n", {"-p", "x"}, 2, ""},
  };
  for (const Case& c : table) {
    const std::string dir = runner::fresh_directory();
    std::ofstream(dir + "/stair.in") << c.input;
    runner::Setup setup;
    setup.process.args = c.args;
    setup.process.args.insert(setup.process.args.end(), {dir, runner::program("step_direct")});
    runner::Outcome o = runner::run(launch, "none", setup);
    EXPECT_EQ(o.exit_code, c.status) << c.input << describe(o);
    EXPECT_EQ(o.console.rfind(c.starts, 0), 0u) << o.console;
    if (c.status == 0) {
      long cpu = -1, wall = -1, peak = -1;
      int exit_code = -1, signal_number = -1;
      EXPECT_EQ(std::sscanf(o.console.c_str(), "%d %d %ld %ld %ld", &exit_code, &signal_number, &cpu, &wall, &peak), 5);
      EXPECT_GE(wall, cpu > 0 ? 1 : 0) << o.console;
      EXPECT_GT(peak, 0) << o.console;
      EXPECT_EQ(runner::read_file(dir + "/stair.out"), exit_code == 0 ? "10 3\n6 3\n" : "") << o.console;
    }
    std::filesystem::remove_all(dir);
  }
  runner::Setup killed;
  killed.process.args = {"/", "/bin/sh", "-c", "kill -9 $$"};
  EXPECT_EQ(runner::run(launch, "none", killed).console.rfind("-1 9 ", 0), 0u);
  runner::Setup quiet;
  quiet.process.args = {"/", "/bin/sh", "-c", "cat; echo said"};
  quiet.console = runner::StdinBytes{"typed\n"};
  const std::string line = runner::run(launch, "none", quiet).console;
  EXPECT_EQ(line.rfind("0 0 ", 0), 0u) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Environment, ::testing::ValuesIn(subjects()),
                         [](const ::testing::TestParamInfo<Subject>& param) { return param.param.program; });

}  // namespace
