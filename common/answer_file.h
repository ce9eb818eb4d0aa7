// The answer file: opened empty when a run starts, so that no old answer outlives a failed run, and at the end
// holding the whole answer or no part of it. A dozen system calls to open, a few to write. Checked in
// tests/answer_file_test.cpp and black-box in tests/environment_test.cpp and tests/answer_race_test.cpp.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

namespace taskfile {

// The user-settable inode flags (chattr) of an open file: true when they could be read.
inline bool inode_flags(int fd, int& flags) {
  flags = 0;
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags &= FS_FL_USER_VISIBLE;
  return true;
#else
  return (void)fd, false;
#endif
}
// Whether the old answer at `path` equals the new file `fresh`, described by `made`, but for its contents: the same
// owner, group and mode, one link, no extended attributes on either, the same inode flags (or none that can be read
// on either). Only then may the one take the other's place without a trace; what cannot be seen (an attribute the
// user may not list) is not compared.
inline bool equals_but_for_contents(const char* path, const struct stat& old, int fresh, const struct stat& made) {
  if (!S_ISREG(old.st_mode) || old.st_nlink != 1 || old.st_uid != made.st_uid || old.st_gid != made.st_gid ||
      (old.st_mode & 07777) != (made.st_mode & 07777) || ::llistxattr(path, nullptr, 0) != 0 ||
      ::flistxattr(fresh, nullptr, 0) != 0)
    return false;
  // The flags are read through a descriptor, which opening without truncation gives with no effect on the file; one
  // that we may neither read nor write is written in place, where its opening fails as fopen's would.
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat seen;
  int old_flags = 0, new_flags = 0;
  bool same = ::fstat(fd, &seen) == 0 && seen.st_dev == old.st_dev && seen.st_ino == old.st_ino;
  bool old_known = inode_flags(fd, old_flags), new_known = inode_flags(fresh, new_flags);
  ::close(fd);
  return same && old_known == new_known && old_flags == new_flags;
}
// The directory and the last name of a path; an empty name where the path ends in a slash or names no file of its own
// ("." and "..").
inline void split_path(const std::string& path, std::string& dir, std::string& name) {
  std::size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
}
// A directory in which no one else can add, remove or rename a name: ours, writable by no group or other, with no
// access list (which would show as an extended attribute).
inline bool ours_alone(const std::string& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         !(st.st_mode & (S_IWGRP | S_IWOTH)) && ::listxattr(dir.c_str(), nullptr, 0) == 0;
}
// The output of a run. Where the output is a plain file of ours in a directory of ours alone that a new file would
// equal, the answer is written to a new file without a name, given the output's name only once it is whole: two runs
// that share the output then each put a whole answer in its place, the last one's staying. Where there is no output
// yet, it is made with O_EXCL. Everything else is written in place, emptied on opening as fopen(path, "w") does and
// through links, keeping all that it has. A plain file made or written in place is written under a lock, emptied
// again first, so that runs beside each other do not mix their answers there either. A descriptor handed to the run
// (standard output) is written as it stands and never emptied.
class AnswerFile {
 public:
  AnswerFile() = default;
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  ~AnswerFile() { abandon(); }
  // Opens `path` for the answer; 0, or the errno of the failure.
  int open(const std::string& path) {
    path_ = path;
    // A name that another run makes or removes meanwhile sends the choice round again.
    for (int round = 0; round < 8; ++round) {
      struct stat old;
      if (::lstat(path.c_str(), &old) == 0) {
        if (open_fresh(old)) return 0;
        break;
      }
      if (errno != ENOENT) break;
      // No output yet: made here, never through anything that appears at its name meanwhile, and written in place
      // under the lock.
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      in_place_file_ = fd_ >= 0;
      if (fd_ >= 0 || errno != EEXIST) return fd_ >= 0 ? 0 : errno;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno;
    struct stat st;
    in_place_file_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    return 0;
  }
  // Takes a descriptor handed to the run; 0, or the errno of the failure.
  int hand(int fd) {
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return fd_ < 0 ? errno : 0;
  }
  // Writes the whole answer and closes the output; 0, or the errno of the first failure, after which the output holds
  // no part of the answer wherever it can be emptied.
  int write(std::string_view text) {
    if (in_place_file_) {
      // Emptied again, under the lock where it can be had, if a run beside this one has written since the open: only
      // then, as emptying a file makes ext4 write it through to the disk when it is closed (its auto_da_alloc), which
      // costs a run a quarter of a millisecond.
      lock_briefly();
      struct stat st;
      if (::fstat(fd_, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd_, 0) != 0)) return fail(errno);
    }
    for (std::size_t done = 0; done < text.size();) {
      ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return fail(wrote < 0 ? errno : EIO);
      done += static_cast<std::size_t>(wrote);
    }
    return fresh_ ? commit() : close_in_place();
  }
  // Gives up on the answer: a new file is dropped, a file in place is left as it was opened.
  void abandon() {
    if (fd_ < 0) return;
    if (!link_name_.empty()) ::unlink(link_name_.c_str());
    ::close(std::exchange(fd_, -1));
  }

 private:
  // The new file without a name, where it may take the place of the old answer described by `old`; the old answer is
  // then removed at once. False to write in place.
  bool open_fresh(const struct stat& old) {
#if defined(__linux__) && defined(O_TMPFILE)
    std::string dir, name;
    split_path(path_, dir, name);
    if (!S_ISREG(old.st_mode) || name.empty() || dir.size() + kLinkRoom >= PATH_MAX || !ours_alone(dir)) return false;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The file is named at the end through /proc, which must show it.
    struct stat made, shown;
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    bool nameable = ::fstat(fd, &made) == 0 && ::stat(proc.c_str(), &shown) == 0 && shown.st_ino == made.st_ino &&
                    shown.st_dev == made.st_dev;
    if (!nameable || !equals_but_for_contents(path_.c_str(), old, fd, made) ||
        (::unlink(path_.c_str()) != 0 && errno != ENOENT)) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    dir_ = dir;
    return fresh_ = true;
#else
    (void)old;
    return false;
#endif
  }
  // Takes the lock on a file written in place, which runs beside each other hold for a write of a few bytes. Someone
  // else may hold it for good (any reader can), so after a while the answer is written without it rather than waited
  // on.
  void lock_briefly() {
    for (int tries = 0; tries < 100; ++tries) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
      struct timespec pause = {0, 1000000};  // 1 ms
      ::nanosleep(&pause, nullptr);
    }
  }
  // Names the whole answer: first a short name of this run's own (the output's name may be as long as a name can be),
  // then the output's in one step, so that no one ever sees part of it there.
  int commit() {
    std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    for (unsigned attempt = 0;; ++attempt) {
      link_name_ = dir_ + "/.answer." + std::to_string(::getpid()) + "." + std::to_string(attempt);
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, link_name_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      int err = errno;
      link_name_.clear();
      if (err != EEXIST || attempt == 100) return fail(err);
    }
    if (::rename(link_name_.c_str(), path_.c_str()) != 0) return fail(errno);
    link_name_.clear();
    // The answer has its name; a failure to close a file that is not written again is no news.
    ::close(std::exchange(fd_, -1));
    return 0;
  }
  // Closes a file written in place; a failure that only the close reports (a network file system) still empties it,
  // through a second descriptor kept for that.
  int close_in_place() {
    int spare = in_place_file_ ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 3) : -1;
    int err = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    if (spare >= 0) {
      if (err != 0 && err != EINTR) (void)::ftruncate(spare, 0);
      ::close(spare);
    }
    return err == EINTR ? 0 : err;
  }
  // Ends a failed write: a file in place is emptied; a new file, never named, is dropped.
  int fail(int err) {
    if (in_place_file_) (void)::ftruncate(fd_, 0);
    abandon();
    return err;
  }
  // What the answer's own name adds to its directory's path: "/.answer.", the process id and ".", and an attempt of
  // up to three digits.
  static constexpr std::size_t kLinkRoom = 9 + 20 + 1 + 3;
  std::string path_, dir_, link_name_;
  int fd_ = -1;
  bool fresh_ = false;          // the answer goes to a new file, named at the end
  bool in_place_file_ = false;  // a plain file opened in place, emptied on failure
};

}  // namespace taskfile
