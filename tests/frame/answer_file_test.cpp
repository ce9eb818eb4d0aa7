// The answer file in-process, against what fopen(path, "w") does: which old answers a new file
// takes the place of and which are written in place with all they have, what an old answer
// becomes meanwhile, full and foreign file systems (small ones mounted by root), a swapped
// folder, and no part of an answer after a failed write. Every case runs in a forked child
// under its own creation mask, and again as the user nobody when the suite runs as root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "../../common/answer_file.h"
#include "runner.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

void write_file(const std::string& file, const std::string& bytes, mode_t mode) {
  std::ofstream(file, std::ios::binary) << bytes;
  chmod(file.c_str(), mode);
}

// Runs `body` in a forked child, in a fresh directory of its own (as nobody when `as_nobody`,
// who is given the directory), under `mask`; the child's complaints, empty when none.
// "skip: ..." where the case cannot be made here.
std::string in_child(bool as_nobody, mode_t mask, const std::function<std::string(const std::string&)>& body) {
  std::string dir = runner::fresh_directory(as_nobody);
  if (as_nobody && chown(dir.c_str(), kNobody, kNobody) != 0) return "cannot give the directory to nobody";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string said;
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      said = "cannot become nobody";
    else {
      umask(mask);
      said = body(dir);
    }
    ssize_t ignored = write(pipe_fds[1], said.data(), said.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string said;
  char chunk[512];
  for (ssize_t k; (k = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(k));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) said += " (the child died)";
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
    runner::set_inode_flags(entry.path().string(), 0);
  fs::remove_all(dir, ignored);
  return said;
}

using runner::users;

#define EXPECT_CHILD(as_nobody, text)                                       \
  do {                                                                      \
    std::string said_ = (text);                                             \
    if (said_.rfind("skip: ", 0) == 0)                                      \
      std::cout << "[ note ] " << said_ << "\n";                            \
    else                                                                    \
      EXPECT_EQ(said_, "") << ((as_nobody) ? "as nobody" : "as ourselves"); \
  } while (0)

// Opens the output at `path`, writes `answer` and closes it: "" or what went wrong.
std::string answer_at(const std::string& path, const std::string& answer) {
  taskfile::AnswerFile out;
  if (int err = out.open(path)) return "open: " + std::string(strerror(err));
  if (int err = out.write(answer)) return "write: " + std::string(strerror(err));
  return "";
}

struct OldAnswer {
  std::string name;
  mode_t mode;                                    // the old answer's permissions
  mode_t mask;                                    // the run's creation mask
  bool replaced;                                  // whether a new file takes its place
  std::string (*extra)(const std::string& file);  // more to give the old answer; "" or a skip
};

std::string nothing(const std::string&) { return ""; }
std::string linked(const std::string& file) {
  return link(file.c_str(), (file + ".other").c_str()) == 0 ? "" : "skip: no hard link";
}
std::string labelled(const std::string& file) {
  return setxattr(file.c_str(), "user.note", "x", 1, 0) == 0 ? "" : "skip: no user attributes here";
}
std::string trusted(const std::string& file) {
  return geteuid() == 0 && setxattr(file.c_str(), "trusted.note", "x", 1, 0) == 0 ? "" : "skip: trusted.* needs root";
}
template <int kFlag>
std::string flagged(const std::string& file) {
  return runner::add_inode_flags(file, kFlag) ? ""
                                              : "skip: inode flag " + std::to_string(kFlag) + " cannot be set here";
}
std::string other_group(const std::string& file) {
  return geteuid() == 0 && chown(file.c_str(), 0, kNobody) == 0 ? "" : "skip: only root gives a file any group";
}
std::string other_owner(const std::string& file) {
  struct stat st {};
  return geteuid() == 0 && stat(file.c_str(), &st) == 0 && chown(file.c_str(), kNobody, st.st_gid) == 0
             ? ""
             : "skip: only root gives a file away";
}

// A file's bytes, even where its mode lets us write it but not read it.
std::string read_back(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || (st.st_mode & S_IRUSR)) return runner::read_file(file);
  chmod(file.c_str(), st.st_mode | S_IRUSR);
  std::string bytes = runner::read_file(file);
  chmod(file.c_str(), st.st_mode & 07777);
  return bytes;
}

// The mode that fopen(path, "w") and a write leave on a copy of `file`: writing may take a
// set-user-id bit away, as it does for a user without the right to keep it.
mode_t mode_after_fopen(const std::string& file, const std::string& answer) {
  struct stat st {};
  stat(file.c_str(), &st);
  std::string copy = file + ".copy";
  write_file(copy, "", st.st_mode & 07777);
  if (FILE* f = fopen(copy.c_str(), "w")) {
    fputs(answer.c_str(), f);
    fclose(f);
  }
  struct stat after {};
  stat(copy.c_str(), &after);
  unlink(copy.c_str());
  return after.st_mode & 07777;
}

// A new file takes the old answer's place only where it would equal it but for the bytes;
// everything else is emptied in place and keeps its mode, links, attributes, flags and group.
TEST(AnswerFile, ReplacedOnlyWhereANewFileWouldEqualIt) {
  const OldAnswer cases[] = {
      {"usual", 0644, 022, true, nothing},
      {"private under a private mask", 0600, 077, true, nothing},
      {"private under the usual mask", 0600, 022, false, nothing},
      {"private under a mask with owner bits", 0600, 0277, false, nothing},
      {"private under a mask without owner write", 0600, 0377, false, nothing},
      {"open to all", 0666, 022, false, nothing},
      {"a program", 0755, 022, false, nothing},
      {"with a second name", 0644, 022, false, linked},
      {"with a user attribute", 0644, 022, false, labelled},
      {"with a trusted attribute", 0644, 022, false, trusted},
      {"no dump (+d)", 0644, 022, false, flagged<FS_NODUMP_FL>},
      {"no atime (+A)", 0644, 022, false, flagged<FS_NOATIME_FL>},
      {"synchronous (+S)", 0644, 022, false, flagged<FS_SYNC_FL>},
      {"undeletable (+u)", 0644, 022, false, flagged<FS_UNRM_FL>},
      {"of another group", 0644, 022, false, other_group},
      {"of another owner", 0644, 022, false, other_owner},
      {"write-only", 0200, 022, false, nothing},
      {"write-only under a write-only mask", 0200, 0577, true, nothing},
      {"set-user-id", 04644, 022, false, nothing},
      {"set-group-id", 02644, 022, false, nothing},
      {"sticky", 01644, 022, false, nothing},
  };
  for (bool as_nobody : users()) {
    for (const OldAnswer& c : cases) {
      EXPECT_CHILD(
          as_nobody, in_child(as_nobody, c.mask, [&](const std::string& dir) -> std::string {
            std::string file = dir + "/task.out";
            write_file(file, "an old answer, longer than the new\n", c.mode);
            std::string extra = c.extra(file);
            if (!extra.empty()) return extra;
            struct stat before {
            }, after{};
            lstat(file.c_str(), &before);
            int flags = runner::inode_flags(file);
            mode_t kept_mode = c.replaced ? c.mode : mode_after_fopen(file, "114\n");
            std::string went = answer_at(file, "114\n");
            lstat(file.c_str(), &after);
            std::string said;
            if (!went.empty()) said += c.name + ": " + went + "; ";
            if (read_back(file) != "114\n") said += c.name + ": holds [" + read_back(file) + "]; ";
            if ((after.st_ino != before.st_ino) != c.replaced)
              said += c.name + (c.replaced ? ": not replaced; " : ": replaced; ");
            if (!c.replaced && ((after.st_mode & 07777) != kept_mode || after.st_uid != before.st_uid ||
                                after.st_gid != before.st_gid || after.st_nlink != before.st_nlink ||
                                runner::inode_flags(file) != flags))
              said += c.name + ": lost what it had; ";
            if (c.extra == labelled && getxattr(file.c_str(), "user.note", nullptr, 0) != 1)
              said += c.name + ": attribute lost; ";
            if (c.extra == trusted && getxattr(file.c_str(), "trusted.note", nullptr, 0) != 1)
              said += c.name + ": attribute lost; ";
            if (c.extra == linked && runner::read_file(file + ".other") != "114\n")
              said += c.name + ": the other name differs; ";
            if (std::distance(fs::directory_iterator(dir), fs::directory_iterator{}) != (c.extra == linked ? 2 : 1))
              said += c.name + ": files left beside the answer; ";
            return said;
          }));
    }
  }
}

// Only where no one else can add a name is a new file put in the old answer's place: not in a
// directory that a group or others may write (a shared sticky one among them), one with an
// access list, or another's.
TEST(AnswerFile, InPlaceWhereOthersMayChangeTheDirectory) {
  struct Case {
    std::string name;
    std::string (*make)(const std::string& dir);  // "" or a skip
  } cases[] = {
      {"group-writable",
       [](const std::string& dir) { return chmod(dir.c_str(), 0770) == 0 ? "" : std::string("chmod"); }},
      {"writable by all",
       [](const std::string& dir) { return chmod(dir.c_str(), 0707) == 0 ? "" : std::string("chmod"); }},
      {"sticky", [](const std::string& dir) { return chmod(dir.c_str(), 01777) == 0 ? "" : std::string("chmod"); }},
      {"with an attribute",
       [](const std::string& dir) {
         return setxattr(dir.c_str(), "user.note", "x", 1, 0) == 0 ? "" : std::string("skip: no user attributes here");
       }},
      {"another's",
       [](const std::string& dir) {
         return geteuid() == 0 && chown(dir.c_str(), kNobody, kNobody) == 0
                    ? ""
                    : std::string("skip: only root gives a directory away");
       }},
  };
  for (bool as_nobody : users()) {
    for (const Case& c : cases) {
      EXPECT_CHILD(as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
                     std::string file = dir + "/task.out";
                     write_file(file, "old\n", 0644);
                     std::string made = c.make(dir);
                     if (!made.empty()) return made;
                     struct stat before {
                     }, after{};
                     lstat(file.c_str(), &before);
                     std::string went = answer_at(file, "1\n");
                     lstat(file.c_str(), &after);
                     chmod(dir.c_str(), 0700);
                     if (!went.empty() || runner::read_file(file) != "1\n" || after.st_ino != before.st_ino)
                       return c.name + ": " + went + " [" + runner::read_file(file) + "]";
                     return "";
                   }));
    }
  }
}

// A new output is made as fopen makes it, 0666 less the creation mask, wherever it is made;
// and in a directory of ours that cannot be written, an old answer is written in place.
TEST(AnswerFile, NewOutputsGetTheCreationMaskAndFixedDirectoriesAreWrittenInPlace) {
  for (bool as_nobody : users()) {
    for (mode_t dir_mode : {mode_t{0700}, mode_t{0770}}) {
      EXPECT_CHILD(as_nobody, in_child(as_nobody, 002, [&](const std::string& dir) -> std::string {
                     chmod(dir.c_str(), dir_mode);
                     std::string file = dir + "/task.out";
                     std::string went = answer_at(file, "7\n");
                     struct stat st {};
                     lstat(file.c_str(), &st);
                     chmod(dir.c_str(), 0700);
                     if (!went.empty() || runner::read_file(file) != "7\n" || (st.st_mode & 07777) != 0664)
                       return went + " mode " + std::to_string(st.st_mode & 07777) + " in a directory of mode " +
                              std::to_string(dir_mode);
                     return "";
                   }));
    }
    EXPECT_CHILD(as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
                   std::string file = dir + "/task.out";
                   write_file(file, "an old answer, longer than the new\n", 0644);
                   chmod(dir.c_str(), 0500);
                   std::string went = answer_at(file, "7\n");
                   chmod(dir.c_str(), 0700);
                   return went.empty() && runner::read_file(file) == "7\n"
                              ? ""
                              : "read-only directory: " + went + " [" + runner::read_file(file) + "]";
                 }));
  }
}

// An old answer that cannot be removed, in a directory that only takes new names (append-only,
// which root alone can make), is written in place.
TEST(AnswerFile, AnOldAnswerThatCannotBeRemovedIsWrittenInPlace) {
  EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                 std::string file = dir + "/task.out";
                 write_file(file, "an old answer, longer than the new\n", 0644);
                 if (!runner::add_inode_flags(dir, FS_APPEND_FL))
                   return "skip: an append-only directory needs root and a file system with flags";
                 struct stat before {
                 }, after{};
                 lstat(file.c_str(), &before);
                 std::string went = answer_at(file, "7\n");
                 lstat(file.c_str(), &after);
                 runner::set_inode_flags(dir, 0);
                 return went.empty() && runner::read_file(file) == "7\n" && after.st_ino == before.st_ino
                            ? ""
                            : "append-only directory: " + went + " [" + runner::read_file(file) + "]";
               }));
}

// Whatever is put at the output's name while the answer is written, a link above all, is
// replaced by the answer and never followed.
TEST(AnswerFile, WhatIsPutInTheOutputsPlaceMeanwhileIsNotFollowed) {
  for (bool as_nobody : users()) {
    EXPECT_CHILD(
        as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
          std::string file = dir + "/task.out", target = dir + "/target";
          write_file(file, "old\n", 0644);
          write_file(target, "precious\n", 0644);
          taskfile::AnswerFile out;
          if (int err = out.open(file)) return std::string("open: ") + strerror(err);
          unlink(file.c_str());
          if (symlink(target.c_str(), file.c_str()) != 0) return "no symlink";
          if (int err = out.write("7\n")) return std::string("write: ") + strerror(err);
          struct stat st {};
          lstat(file.c_str(), &st);
          if (runner::read_file(target) != "precious\n" || !S_ISREG(st.st_mode) || runner::read_file(file) != "7\n")
            return "target [" + runner::read_file(target) + "], output [" + runner::read_file(file) + "]";
          return "";
        }));
  }
}

// An output whose name or whole path is as long as the system takes is answered like any
// other, new or in an old answer's place, and nothing is left beside it.
TEST(AnswerFile, TheLongestNamesAndPathsAreAnswered) {
  struct Case {
    std::string name;
    std::size_t name_length;  // of the output's last name
    std::size_t path_length;  // of the whole path, 0 for the directory's and the name
    mode_t mode;              // of the old answer, 0 for none
  } cases[] = {
      {"a name of 240 bytes", 240, 0, 0644},
      {"a name of 255 bytes", 255, 0, 0},
      {"an old answer of 255 bytes", 255, 0, 0644},
      {"a path of 4095 bytes", 100, 4095, 0},
      {"an old answer at 4095 bytes", 100, 4095, 0644},
      {"a one-byte name ending 4095 bytes", 1, 4095, 0},
      {"an old one-byte name ending 4095 bytes", 1, 4095, 0644},
  };
  for (bool as_nobody : users()) {
    for (const Case& c : cases) {
      EXPECT_CHILD(as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
                     std::string folder = dir;
                     // Folders of at most 200 bytes down to where the name must begin; none of 0
                     // bytes.
                     for (std::size_t want = c.path_length ? c.path_length - 1 - c.name_length : 0;
                          folder.size() < want;) {
                       std::size_t part = std::min<std::size_t>(200, want - folder.size() - 1);
                       if (want - folder.size() - 1 - part == 1) --part;
                       folder += "/" + std::string(part, 'd');
                       if (mkdir(folder.c_str(), 0700) != 0) return c.name + ": no folder";
                     }
                     std::string file = folder + "/" + std::string(c.name_length, 'n');
                     if (c.mode) write_file(file, "old\n", c.mode);
                     std::string went = answer_at(file, "7\n");
                     if (!went.empty() || runner::read_file(file) != "7\n")
                       return c.name + ": " + went + " [" + runner::read_file(file) + "]";
                     if (std::distance(fs::directory_iterator(folder), fs::directory_iterator{}) != 1)
                       return c.name + ": files left beside the answer";
                     return "";
                   }));
    }
  }
}

// A lock that someone else holds on an old answer written in place (any reader may take one)
// delays the answer a little, never for good.
TEST(AnswerFile, ALockHeldByAnotherIsNotWaitedFor) {
  EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                 std::string file = dir + "/task.out";
                 write_file(file, "an old answer, longer than the new\n", 0600);
                 int holder = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                 if (holder < 0 || flock(holder, LOCK_SH) != 0) return "no lock";
                 alarm(10);  // a run that waits for the lock ends the child here
                 std::string went = answer_at(file, "7\n");
                 alarm(0);
                 close(holder);
                 return went.empty() && runner::read_file(file) == "7\n"
                            ? ""
                            : "held lock: " + went + " [" + runner::read_file(file) + "]";
               }));
}

// A write that fails part way, under a file-size limit here, leaves no part of the answer:
// a file in place is emptied, a new file is never named, and the old answer is gone.
TEST(AnswerFile, NoPartOfAnAnswerAfterAFailedWrite) {
  struct Case {
    std::string name;
    mode_t mode;  // of the old answer, 0 for none
  } cases[] = {{"new", 0}, {"replaced", 0644}, {"in place", 0600}};
  for (bool as_nobody : users()) {
    for (const Case& c : cases) {
      for (rlim_t limit : {rlim_t{1}, rlim_t{2}, rlim_t{3}}) {
        EXPECT_CHILD(as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
                       std::string file = dir + "/task.out";
                       if (c.mode) write_file(file, "old\n", c.mode);
                       std::signal(SIGXFSZ, SIG_IGN);
                       rlimit small{limit, limit};
                       setrlimit(RLIMIT_FSIZE, &small);
                       taskfile::AnswerFile out;
                       int opened = out.open(file);
                       int wrote = opened ? 0 : out.write("114\n");
                       std::string holds = fs::exists(file) ? runner::read_file(file) : "";
                       std::string where = c.name + " under " + std::to_string(limit) + " bytes: ";
                       if (opened) return where + "open: " + strerror(opened);
                       if (wrote != EFBIG) return where + "write gave " + std::to_string(wrote);
                       if (!holds.empty()) return where + "holds [" + holds + "]";
                       if (std::distance(fs::directory_iterator(dir), fs::directory_iterator{}) > 1)
                         return where + "files left";
                       return "";
                     }));
      }
    }
  }
}

// An answer given up (a rejected run) leaves neither the old answer nor anything new.
TEST(AnswerFile, AnAbandonedAnswerLeavesNothing) {
  for (bool as_nobody : users()) {
    for (mode_t mode : {mode_t{0644}, mode_t{0600}}) {
      EXPECT_CHILD(as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
                     std::string file = dir + "/task.out";
                     write_file(file, "old\n", mode);
                     {
                       taskfile::AnswerFile out;
                       if (int err = out.open(file)) return std::string("open: ") + strerror(err);
                       out.abandon();
                     }
                     std::string holds = fs::exists(file) ? runner::read_file(file) : "";
                     if (!holds.empty()) return "holds [" + holds + "]";
                     if (std::distance(fs::directory_iterator(dir), fs::directory_iterator{}) > 1) return "files left";
                     return "";
                   }));
    }
  }
}

// A descriptor handed to the run is written where it stands and never emptied: a file opened
// for reading and writing keeps what lies beyond the answer.
TEST(AnswerFile, AHandedDescriptorIsNotEmptied) {
  EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                 std::string file = dir + "/console";
                 write_file(file, "an old answer\n", 0644);
                 int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
                 taskfile::AnswerFile out;
                 int err = out.hand(fd);
                 if (!err) err = out.write("21\n");
                 close(fd);
                 return err == 0 && runner::read_file(file) == "21\nold answer\n"
                            ? ""
                            : "holds [" + runner::read_file(file) + "]";
               }));
}

// An old answer that the user may not write is refused with fopen's error and left as it is,
// whatever mode the creation mask would give a new file: a new one would equal it, but fopen
// would not empty it. Root may write any file, so this is asked of nobody.
TEST(AnswerFile, AnOldAnswerWeMayNotWriteIsRefusedAndLeft) {
  struct Case {
    mode_t mode, mask;
  } cases[] = {{0444, 0222}, {0400, 0277}, {0400, 0377}, {0444, 022}, {0500, 0277}};
  for (bool as_nobody : users()) {
    if (geteuid() == 0 && !as_nobody) continue;
    for (const Case& c : cases) {
      EXPECT_CHILD(as_nobody, in_child(as_nobody, c.mask, [&](const std::string& dir) -> std::string {
                     std::string file = dir + "/task.out";
                     write_file(file, "an old answer\n", c.mode);
                     struct stat before {
                     }, after{};
                     lstat(file.c_str(), &before);
                     taskfile::AnswerFile out;
                     int err = out.open(file);
                     if (!err) err = out.write("7\n") ? -1 : 0;
                     lstat(file.c_str(), &after);
                     std::string where = "mode " + std::to_string(c.mode) + " under mask " + std::to_string(c.mask);
                     if (err != EACCES) return where + ": gave " + std::to_string(err) + ", not EACCES";
                     if (read_back(file) != "an old answer\n" || after.st_ino != before.st_ino)
                       return where + ": not left as it was [" + read_back(file) + "]";
                     return "";
                   }));
    }
  }
}

// A small file system mounted at `dir`/fs for the life of the value: tmpfs, ext2 in an image file
// of 1 KiB blocks (one block for a small directory), XFS or btrfs. Mounting needs root; `skip` says
// why there is none.
struct SmallFileSystem {
  std::string at, image, skip;
  SmallFileSystem(const std::string& dir, const std::string& type) : at(dir + "/fs") {
    if (geteuid() != 0) {
      skip = "skip: mounting a small " + type + " needs root";
      return;
    }
    mkdir(at.c_str(), 0700);
    std::string command;
    if (type == "tmpfs") {
      command = "mount -t tmpfs -o size=64k,mode=0700 tmpfs '" + at + "' 2>&1";
    } else if (type == "xfs" || type == "btrfs") {
      // Neither takes a file system as small as ext2 does (XFS none below 300 MiB, btrfs 109 MiB);
      // the image is sparse.
      image = dir + "/image";
      command = "truncate -s " + std::string(type == "xfs" ? "320M" : "128M") + " '" + image + "' && mkfs." + type +
                " -q -f '" + image + "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + at + "' 2>&1";
    } else {
      image = dir + "/image";
      command = "truncate -s 2M '" + image + "' && mkfs.ext2 -q -F -m 0 -b 1024 '" + image +
                "' 2>&1 && mount -o loop '" + image + "' '" + at + "' 2>&1";
    }
    if (FILE* shell = popen(command.c_str(), "r")) {
      char said[256];
      std::size_t got = fread(said, 1, sizeof said - 1, shell);
      said[got] = '\0';
      if (pclose(shell) != 0) skip = "skip: no " + type + " could be mounted here: " + std::string(said);
    } else {
      skip = "skip: no shell";
    }
    if (skip.empty()) chmod(at.c_str(), 0700);
  }
  ~SmallFileSystem() {
    if (skip.empty()) umount2(at.c_str(), MNT_DETACH);
  }
};

// Fills the file system that holds `dir` with one file there until no piece of `smallest` bytes
// more fits.
void fill_up(const std::string& dir, std::size_t smallest) {
  int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  static const char block[65536] = {1};
  for (std::size_t size : {sizeof block, std::size_t{1024}, std::size_t{1}})
    while (size >= smallest && write(fd, block, size) > 0) {
    }
  close(fd);
}

// Where emptying the old answer would make room for the new one, the answer is written: on a
// full tmpfs with a reader holding the old answer open (removing its name frees nothing then),
// on a full ext2 whose directory block has room for the output's name but no longer one, and on
// a btrfs full to its metadata, where every new name needs room.
TEST(AnswerFile, WhereEmptyingTheOldAnswerMakesRoomTheAnswerIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  for (const std::string type : {"tmpfs", "ext2", "btrfs"}) {
    EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                   SmallFileSystem small(dir, type);
                   if (!small.skip.empty()) return small.skip;
                   std::string out = small.at + "/out", file = out + "/stair.out";
                   mkdir(out.c_str(), 0700);
                   write_file(file, std::string(5000, 'o'), 0644);
                   int reader = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                   sync();
                   // btrfs keeps small files in its metadata: with its data full in large pieces,
                   // they fill that.
                   fill_up(small.at, type == "btrfs" ? 65536 : 1);
                   for (int k = 0; k < 100000; ++k) {
                     std::string name = small.at + "/s" + std::to_string(k);
                     int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                     bool room = fd >= 0 && write(fd, std::string(1500, 's').data(), 1500) == 1500;
                     if (fd >= 0) close(fd);
                     if (!room) break;
                   }
                   // Names of four bytes fill the directory's block until not one more fits.
                   for (int k = 0; k < 1000; ++k) {
                     char name[8];
                     std::snprintf(name, sizeof name, "f%03d", k);
                     int fd = open((out + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                     if (fd < 0) break;
                     close(fd);
                   }
                   sync();
                   std::string went = answer_at(file, "3 4\n");
                   std::string holds = runner::read_file(file);
                   close(reader);
                   if (!went.empty() || holds != "3 4\n") return type + ": " + went + " [" + holds + "]";
                   for (const auto& entry : fs::directory_iterator(out))
                     if (entry.path().filename().string().rfind(".", 0) == 0)
                       return type + ": left " + entry.path().filename().string();
                   return "";
                 }));
  }
}

// Another user who may rename the folders above the output swaps its folder for a link to a
// folder of ours, again and again, while we answer there: whichever folder the path leads to
// when the output's folder is opened, no file of ours in the other folder is ever removed or
// replaced (one with a second name never may be), and it holds either what it held or the
// answer, written in place as fopen would.
TEST(AnswerFile, AFolderSwappedOnTheWayNeverSteersAReplacement) {
  if (geteuid() != 0 || !runner::users().back()) GTEST_SKIP() << "needs root and the user nobody";
  EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                 std::string open_dir = dir + "/open", mine = open_dir + "/mine", ours = dir + "/ours";
                 chmod(dir.c_str(), 0755);
                 mkdir(open_dir.c_str(), 0777);
                 chmod(open_dir.c_str(), 0777);
                 mkdir(mine.c_str(), 0700);
                 mkdir(ours.c_str(), 0700);
                 write_file(ours + "/stair.out", "ours\n", 0644);
                 if (link((ours + "/stair.out").c_str(), (ours + "/kept").c_str()) != 0) return "skip: no hard link";
                 int mine_fd = open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                 struct stat kept {};
                 stat((ours + "/kept").c_str(), &kept);
                 pid_t swapper = fork();
                 if (swapper == 0) {
                   if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
                   std::string aside = open_dir + "/aside";
                   for (;;) {
                     if (rename(mine.c_str(), aside.c_str()) == 0) {
                       (void)!symlink(ours.c_str(), mine.c_str());
                       unlink(mine.c_str());
                       (void)!rename(aside.c_str(), mine.c_str());
                     }
                   }
                 }
                 std::string said;
                 for (int run = 0; run < 3000 && said.empty(); ++run) {
                   int fd = openat(mine_fd, "stair.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                   (void)!write(fd, "old\n", 4);
                   close(fd);
                   std::string went = answer_at(mine + "/stair.out", "7\n");
                   struct stat now {};
                   std::string holds = runner::read_file(ours + "/kept");
                   if (stat((ours + "/stair.out").c_str(), &now) != 0 || now.st_ino != kept.st_ino)
                     said = "run " + std::to_string(run) + ": our file was removed or replaced";
                   else if (holds != "ours\n" && holds != "7\n")
                     said = "run " + std::to_string(run) + ": our file holds [" + holds + "]";
                   else if (std::distance(fs::directory_iterator(ours), fs::directory_iterator{}) != 2)
                     said = "run " + std::to_string(run) + ": names left in our folder";
                   (void)went;
                 }
                 kill(swapper, SIGKILL);
                 waitpid(swapper, nullptr, 0);
                 close(mine_fd);
                 return said;
               }));
}

// What the old answer becomes while the run computes. Where it keeps the output's name but
// something changed it (a second name another user may make to a file they may write, a
// read-only mode, another owner, an attribute, a flag), the answer goes to it in place, which
// keeps what it was given, as after fopen. Where it leaves the name (moved, or left aside by a
// run beside this one that was killed while naming), the answer is still given the output's
// name, and the old answer stays as the open left it, empty.
TEST(AnswerFile, WhatTheOldAnswerBecomesMeanwhileTakesTheAnswer) {
  struct Case {
    std::string name;
    std::string (*become)(const std::string& file, const std::string& other);  // "" or a skip
    bool moved;   // the old answer is at `other` alone then
    bool linked;  // it has `other` as a second name
  } cases[] = {
      {"a second name",
       [](const std::string& file, const std::string& other) {
         return link(file.c_str(), other.c_str()) == 0 ? "" : std::string("skip: no hard link");
       },
       false, true},
      {"made read-only",
       [](const std::string& file, const std::string&) {
         return chmod(file.c_str(), 0444) == 0 ? "" : std::string("chmod");
       },
       false, false},
      {"given away",
       [](const std::string& file, const std::string&) {
         return geteuid() == 0 && chown(file.c_str(), kNobody, kNobody) == 0
                    ? ""
                    : std::string("skip: only root gives a file away");
       },
       false, false},
      {"given an attribute", [](const std::string& file, const std::string&) { return labelled(file); }, false, false},
      {"given a flag (+d)", [](const std::string& file, const std::string&) { return flagged<FS_NODUMP_FL>(file); },
       false, false},
      {"moved",
       [](const std::string& file, const std::string& other) {
         return rename(file.c_str(), other.c_str()) == 0 ? "" : std::string("rename");
       },
       true, false},
      {"left aside by a run killed while naming",
       [](const std::string& file, const std::string& other) {
         return rename(file.c_str(), other.c_str()) == 0 ? "" : std::string("rename");
       },
       true, false},
  };
  for (bool as_nobody : users()) {
    for (const Case& c : cases) {
      EXPECT_CHILD(
          as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
            std::string file = dir + "/task.out";
            std::string other = dir + (c.name.rfind("left", 0) == 0 ? "/.answer.99999.0" : "/other");
            write_file(file, "an old answer\n", 0644);
            // Held open, so that its inode number is not given to a new file meanwhile.
            int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat was {};
            fstat(held, &was);
            taskfile::AnswerFile out;
            if (int err = out.open(file)) return std::string("open: ") + strerror(err);
            std::string became = c.become(file, other);
            if (!became.empty()) return close(held), became;
            struct stat given {};
            fstat(held, &given);
            int flags = runner::inode_flags(c.moved ? other : file);
            int wrote = out.write("7\n");
            close(held);
            if (wrote) return c.name + ": write: " + strerror(wrote);
            struct stat now {};
            stat(file.c_str(), &now);
            std::string said;
            if (read_back(file) != "7\n") said += "the output holds [" + read_back(file) + "]; ";
            if (c.moved) {
              if (read_back(other) != "") said += "the moved old answer holds [" + read_back(other) + "]; ";
            } else if (now.st_ino != was.st_ino || now.st_mode != given.st_mode || now.st_uid != given.st_uid ||
                       runner::inode_flags(file) != flags) {
              said += "not written in place with what it was given; ";
            }
            if (c.name == "given an attribute" && getxattr(file.c_str(), "user.note", nullptr, 0) != 1)
              said += "attribute lost; ";
            if (c.linked && read_back(other) != "7\n") said += "the second name holds [" + read_back(other) + "]; ";
            if (std::distance(fs::directory_iterator(dir), fs::directory_iterator{}) != (c.moved || c.linked ? 2 : 1))
              said += "files left beside the answer; ";
            return said.empty() ? "" : c.name + ": " + said;
          }));
    }
  }
}

// Where /proc cannot show the new file, which is named through it, the old answer takes the
// answer in place, keeping its name, and nothing is left beside it. Root hides /proc in a
// mount namespace of the child's own.
TEST(AnswerFile, WithoutProcTheOldAnswerTakesTheAnswer) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                 if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                     mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                   return "skip: no mount namespace here";
                 std::string file = dir + "/task.out";
                 write_file(file, "an old answer\n", 0644);
                 // Held open, so that its inode number is not given to a new file meanwhile.
                 int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                 struct stat was {
                 }, now{};
                 fstat(held, &was);
                 std::string went = answer_at(file, "7\n");
                 stat(file.c_str(), &now);
                 close(held);
                 if (!went.empty() || runner::read_file(file) != "7\n" || now.st_ino != was.st_ino)
                   return went + " [" + runner::read_file(file) + "]";
                 if (std::distance(fs::directory_iterator(dir), fs::directory_iterator{}) != 1)
                   return "files left beside the answer";
                 return "";
               }));
}

// Where a process may open just one more descriptor, as fopen needs, the answer is written:
// the output's folder is not held open then.
TEST(AnswerFile, OneFreeDescriptorIsEnough) {
  for (mode_t mode : {mode_t{0}, mode_t{0644}, mode_t{0600}}) {
    EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                   std::string folder = dir + "/out", file = folder + "/task.out";
                   mkdir(folder.c_str(), 0700);
                   if (mode) write_file(file, "an old answer\n", mode);
                   int lowest = dup(0);
                   close(lowest);
                   rlimit few{static_cast<rlim_t>(lowest) + 1, static_cast<rlim_t>(lowest) + 1};
                   if (lowest < 0 || setrlimit(RLIMIT_NOFILE, &few) != 0) return "skip: no descriptor limit";
                   std::string went = answer_at(file, "7\n");
                   return went.empty() && runner::read_file(file) == "7\n"
                              ? ""
                              : "old answer of mode " + std::to_string(mode) + ": " + went + " [" +
                                    runner::read_file(file) + "]";
                 }));
  }
}

// On file systems that keep more than ext4 beside a file's flags: an old answer with the DAX
// flag (chattr +x) or a project id (chattr -p) on XFS, or without copy on write (chattr +C) on
// btrfs, is written in place and keeps it. Each is given to the file while it is empty, as
// btrfs asks of +C.
TEST(AnswerFile, FlagsAndSettingsOfOtherFileSystemsAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  struct Case {
    std::string type, name;
    bool (*give)(const std::string& file);
  } cases[] = {
      {"xfs", "DAX (+x)", [](const std::string& file) { return runner::add_inode_flags(file, FS_DAX_FL); }},
      {"xfs", "project id 7",
       [](const std::string& file) {
         int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
         struct fsxattr x {};
         bool given =
             ioctl(fd, FS_IOC_FSGETXATTR, &x) == 0 && (x.fsx_projid = 7, ioctl(fd, FS_IOC_FSSETXATTR, &x) == 0);
         close(fd);
         return given;
       }},
      {"btrfs", "no copy on write (+C)",
       [](const std::string& file) { return runner::add_inode_flags(file, FS_NOCOW_FL); }},
  };
  for (const Case& c : cases) {
    EXPECT_CHILD(false, in_child(false, 022, [&](const std::string& dir) -> std::string {
                   SmallFileSystem small(dir, c.type);
                   if (!small.skip.empty()) return small.skip;
                   std::string file = small.at + "/stair.out";
                   write_file(file, "", 0644);
                   bool given = c.give(file);
                   int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
                   (void)!write(fd, "an old answer\n", 14);
                   std::string before = taskfile::inode_settings(fd);
                   int flags_before = 0, flags_after = 0;
                   taskfile::inode_flags(fd, flags_before);
                   struct stat was {};
                   fstat(fd, &was);
                   close(fd);
                   if (!given) return "skip: " + c.name + " cannot be given on " + c.type + " here";
                   std::string went = answer_at(file, "7\n");
                   fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                   std::string after = taskfile::inode_settings(fd);
                   taskfile::inode_flags(fd, flags_after);
                   struct stat now {};
                   fstat(fd, &now);
                   close(fd);
                   if (!went.empty() || runner::read_file(file) != "7\n" || now.st_ino != was.st_ino ||
                       after != before || flags_after != flags_before)
                     return c.name + ": " + went + " [" + runner::read_file(file) + "], flags " +
                            std::to_string(flags_before) + " -> " + std::to_string(flags_after) + ", settings " +
                            before + " -> " + after;
                   return "";
                 }));
  }
}

// Two runs that share an output, the second opened before the first has named its answer:
// each names a whole answer in one step, the last one's staying, and a reader holding the
// first one's answer keeps reading it whole, never emptied or written again.
TEST(AnswerFile, TheLastOfTwoRunsNamesItsAnswerOverTheFirst) {
  for (bool as_nobody : users()) {
    EXPECT_CHILD(as_nobody, in_child(as_nobody, 022, [&](const std::string& dir) -> std::string {
                   std::string file = dir + "/task.out";
                   write_file(file, "an old answer\n", 0644);
                   taskfile::AnswerFile first, second;
                   if (int err = first.open(file)) return std::string("first open: ") + strerror(err);
                   if (int err = second.open(file)) return std::string("second open: ") + strerror(err);
                   if (int err = first.write("1 2\n")) return std::string("first write: ") + strerror(err);
                   int reader = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                   if (int err = second.write("3 4\n")) return std::string("second write: ") + strerror(err);
                   char held[16] = {};
                   ssize_t got = pread(reader, held, sizeof held - 1, 0);
                   close(reader);
                   if (runner::read_file(file) != "3 4\n" || got != 4 || std::string(held) != "1 2\n")
                     return "output [" + runner::read_file(file) + "], the first answer as held [" + held + "]";
                   if (std::distance(fs::directory_iterator(dir), fs::directory_iterator{}) != 1)
                     return "files left beside the answer";
                   return "";
                 }));
  }
}

}  // namespace
