// The answer file: opened empty when a run starts, so that no old answer outlives a failed run, and
// at the end holding the whole answer or no part of it. A dozen system calls to open, a few to
// write.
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
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace taskfile {

// The inode flags that chattr sets, of an open file: true when they could be read. The kernel's
// user-visible mask leaves out a few that chattr sets all the same (no copy on write, DAX, the
// project's inheritance).
inline bool inode_flags(int fd, int& flags) {
  flags = 0;
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  int settable = FS_FL_USER_VISIBLE;
#ifdef FS_NOCOW_FL
  settable |= FS_NOCOW_FL;
#endif
#ifdef FS_DAX_FL
  settable |= FS_DAX_FL;
#endif
#ifdef FS_PROJINHERIT_FL
  settable |= FS_PROJINHERIT_FL;
#endif
  flags &= settable;
  return true;
#else
  return (void)fd, false;
#endif
}

// The settings of an open file that the file system keeps beside its flags (its project id, extent
// size hints and their flags, FS_IOC_FSGETXATTR), as one string to compare: empty where they cannot
// be read.
inline std::string inode_settings(int fd) {
#if defined(__linux__) && defined(FS_IOC_FSGETXATTR)
  struct fsxattr got {};
  if (::ioctl(fd, FS_IOC_FSGETXATTR, &got) != 0) return "";
  return std::to_string(got.fsx_xflags) + " " + std::to_string(got.fsx_extsize) + " " + std::to_string(got.fsx_projid) +
         " " + std::to_string(got.fsx_cowextsize);
#else
  return (void)fd, "";
#endif
}

// Whether the old answer open as `old_fd` (described by `old`) equals the new file `fresh` (by
// `made`) but for its contents: a plain file with the same owner, group and mode, one link, no
// extended attributes on either, the same inode flags and settings (or none that can be read on
// either). Only then may the one take the other's place without a trace; what cannot be seen (an
// attribute the user may not list) is not compared. Everything is asked of the descriptors, never
// of a name.
inline bool equals_but_for_contents(int old_fd, const struct stat& old, int fresh, const struct stat& made) {
  if (!S_ISREG(old.st_mode) || old.st_nlink != 1 || old.st_uid != made.st_uid || old.st_gid != made.st_gid ||
      (old.st_mode & 07777) != (made.st_mode & 07777) || ::flistxattr(old_fd, nullptr, 0) != 0 ||
      ::flistxattr(fresh, nullptr, 0) != 0)
    return false;
  int old_flags = 0, new_flags = 0;
  bool old_known = inode_flags(old_fd, old_flags), new_known = inode_flags(fresh, new_flags);
  return old_known == new_known && old_flags == new_flags && inode_settings(old_fd) == inode_settings(fresh);
}

// The directory and the last name of a path; an empty name where the path ends in a slash or names
// no file of its own ("." and "..").
inline void split_path(const std::string& path, std::string& dir, std::string& name) {
  std::size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
}

// An open directory (or the working one, AT_FDCWD) in which no one else can add, remove or rename a
// name: ours, writable by no group or other, with no access list (which would show as an extended
// attribute).
inline bool ours_alone(int dir_fd) {
  struct stat st;
  return ::fstatat(dir_fd, ".", &st, 0) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         !(st.st_mode & (S_IWGRP | S_IWOTH)) &&
         (dir_fd == AT_FDCWD ? ::listxattr(".", nullptr, 0) : ::flistxattr(dir_fd, nullptr, 0)) == 0;
}

// A failure to open for want of a descriptor.
inline bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE; }

// A failure that writing in place, where the old answer's room is had again, may not meet.
inline bool out_of_room(int err) { return err == ENOSPC || err == EDQUOT; }

// The output of a run, with the rights and effects of fopen(path, "w"): the output's directory is
// opened once and every step after it is taken there, so that a name swapped on the way can steer
// only that first open, as it steers fopen. Where the output is an old answer of ours that we may
// write, in a directory of ours alone, and a new file would equal it but for its contents, the old
// answer is emptied at once and the answer written to a new file without a name, which takes the
// old one's name only once it is whole: two runs that share the output then each put a whole answer
// in its place, the last one's staying, and the file system never waits on a file emptied and
// written again. Where that new file cannot get its room, the answer is written in place after all,
// as fopen would have had it. Where there is no output yet, it is made with O_EXCL. Everything else
// is written in place, emptied on opening as fopen does and through links, keeping all that it has.
// A plain file made or written in place is written under a lock, emptied again first, so that runs
// beside each other do not mix their answers there either. A descriptor handed to the run (standard
// output) is written as it stands and never emptied.
class AnswerFile {
 public:
  AnswerFile() = default;
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  ~AnswerFile() {
    abandon();
    if (dir_fd_ >= 0) ::close(dir_fd_);
  }

  // Opens `path` for the answer; 0, or the errno of the failure.
  int open(const std::string& path) {
    std::string dir;
    split_path(path, dir, name_);
    // A path that the system refuses whole, or that names a directory, is opened as fopen opens it,
    // for its error.
    if (name_.empty() || path.size() >= PATH_MAX) return open_in_place(AT_FDCWD, path.c_str());
    int err = open_directory(dir, path.find('/') == std::string::npos);
    if (err) return out_of_descriptors(err) ? open_in_place(AT_FDCWD, path.c_str()) : err;
    // A name that another run makes or removes meanwhile sends the choice round again.
    for (int round = 0; round < 8; ++round) {
      struct stat old;
      if (::fstatat(dir_fd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(old.st_mode) && open_fresh()) return 0;
        break;
      }
      if (errno != ENOENT) break;
      // No output yet: made here, never through anything that appears at its name meanwhile, and
      // written in place under the lock.
      fd_ = ::openat(dir_fd_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      in_place_file_ = fd_ >= 0;
      if (fd_ >= 0) return 0;
      if (errno != EEXIST) {
        if (!out_of_descriptors(errno)) return errno;
        break;
      }
    }
    err = open_in_place(dir_fd_, name_.c_str());
    if (!out_of_descriptors(err) || dir_fd_ < 0) return err;
    // The directory's descriptor is one more than fopen needs: where that one is too many, the path
    // is opened whole.
    ::close(std::exchange(dir_fd_, -1));
    return open_in_place(AT_FDCWD, path.c_str());
  }

  // Takes a descriptor handed to the run; 0, or the errno of the failure.
  int hand(int fd) {
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return fd_ < 0 ? errno : 0;
  }

  // Writes the whole answer and closes the output; 0, or the errno of the first failure, after
  // which the output holds no part of the answer wherever it can be emptied.
  int write(std::string_view text) {
    if (fresh_) {
      // A new file that cannot get its room, or its name (an append-only directory keeps the old
      // one), is given up and the old answer, emptied, takes the answer as fopen would have.
      int err = write_all(text);
      if (err && !out_of_room(err)) return fail(err);
      if (!err && (err = commit()) == 0) return 0;
      if (int reopened = in_place_after_all()) return reopened;
    }
    if (in_place_file_) {
      // Emptied again, under the lock where it can be had, if a run beside this one has written
      // since the open: only then, as emptying a file makes ext4 write it through to the disk when
      // it is closed (its auto_da_alloc), which costs a run a quarter of a millisecond.
      lock_briefly();
      struct stat st;
      if (::fstat(fd_, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd_, 0) != 0)) return fail(errno);
    }
    if (int err = write_all(text)) return fail(err);
    return close_in_place();
  }

  // Gives up on the answer: a new file is dropped, a file in place is left as it was opened.
  void abandon() {
    if (old_fd_ >= 0) ::close(std::exchange(old_fd_, -1));
    if (fd_ < 0) return;
    if (!link_name_.empty()) ::unlinkat(dir_fd_, link_name_.c_str(), 0);
    link_name_.clear();
    ::close(std::exchange(fd_, -1));
  }

 private:
  // The output's directory, opened once: for reading where we may, so that its attributes can be
  // listed, else (a directory we may search and write but not read) only as a place to name files
  // in. A bare name is in the working directory, which no rename can swap under the run, so it is
  // used as it stands, without a call.
  int open_directory(const std::string& dir, bool bare) {
    dir_readable_ = true;
    if (bare) return dir_fd_ = AT_FDCWD, 0;
    dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    dir_readable_ = dir_fd_ >= 0;
#if defined(__linux__) && defined(O_PATH)
    if (dir_fd_ < 0 && errno == EACCES) dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return dir_fd_ >= 0 ? 0 : errno;
  }

  // Opens `name` in the directory `at` as fopen(path, "w") opens it, emptied; 0, or the errno.
  int open_in_place(int at, const char* name) {
    fd_ = ::openat(at, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno;
    struct stat st;
    in_place_file_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    return 0;
  }

  // The new file without a name, where it may take the place of the old answer, which is then
  // emptied at once. The old answer is opened for writing first, so that one we may not write is
  // refused as fopen refuses it, every check is made on that descriptor, and it is kept, as fopen's
  // would be, for the answer to be written there after all. False to write in place.
  bool open_fresh() {
#if defined(__linux__) && defined(O_TMPFILE)
    if (!dir_readable_ || !ours_alone(dir_fd_)) return false;
    int old_fd = ::openat(dir_fd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old_fd < 0) return false;
    // The new file is named at the end through /proc; where that cannot be done, the old answer
    // takes the answer after all.
    int fd = ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // What the old answer is once emptied, its change time included, is kept to tell at the end
    // whether anything changed it since.
    struct stat made, old;
    bool usable = fd >= 0 && ::fstat(fd, &made) == 0 && ::fstat(old_fd, &old) == 0 &&
                  equals_but_for_contents(old_fd, old, fd, made) && ::ftruncate(old_fd, 0) == 0 &&
                  ::fstat(old_fd, &checked_) == 0;
    if (!usable) {
      ::close(old_fd);
      if (fd >= 0) ::close(fd);
      return false;
    }
    fd_ = fd;
    old_fd_ = old_fd;
    return fresh_ = true;
#else
    return false;
#endif
  }

  // Writes all of `text` at the descriptor's place; 0, or the errno.
  int write_all(std::string_view text) {
    for (std::size_t done = 0; done < text.size();) {
      ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return wrote < 0 ? errno : EIO;
      done += static_cast<std::size_t>(wrote);
    }
    return 0;
  }

  // Takes the lock on a file written in place, which runs beside each other hold for a write of a
  // few bytes. Someone else may hold it for good (any reader can), so after a while the answer is
  // written without it rather than waited on.
  void lock_briefly() {
    for (int tries = 0; tries < 100; ++tries) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
      struct timespec pause = {0, 1000000};  // 1 ms
      ::nanosleep(&pause, nullptr);
    }
  }

  // Names the whole answer with the output's name, or says why it is written in place instead.
  // Where the old answer still has the output's name and nothing changed it during the run (its
  // change time is as the open left it), it is moved aside under a short name of this run's own, so
  // that the new file takes the very room the old one had, and removed once the new one has its
  // name (moved back if it cannot have it). Where something changed it so that a new file would not
  // equal it any more (another name, mode, owner, attribute or flag), it takes the answer in place,
  // keeping that, as it would after fopen. Where it has left the name (removed or replaced by a run
  // beside this one, or moved), the new file takes whatever stands there in one step: the answer is
  // always at the output. Renaming onto an existing name would make ext4 write the new answer
  // through to the disk, so the steps that keep the old answer avoid it.
  int commit() {
    struct stat now, made;
    if (::fstatat(dir_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != checked_.st_dev ||
        now.st_ino != checked_.st_ino)
      return name_over_whatever_stands();
    // A change time other than the open left is looked into: a run beside this one emptying it
    // changes that too.
    if ((now.st_ctim.tv_sec != checked_.st_ctim.tv_sec || now.st_ctim.tv_nsec != checked_.st_ctim.tv_nsec ||
         now.st_nlink != 1) &&
        (::fstat(fd_, &made) != 0 || !equals_but_for_contents(old_fd_, now, fd_, made)))
      return EMLINK;
    // The old answer goes aside under a short name of this run's own that nothing has.
    if (int err = take_short_name([this] { return rename_unless_taken(name_, link_name_); })) return err;
    if (!link_fresh(name_)) {
      int err = errno;
      // Where the old answer cannot have its name back, its short one is dropped and the answer
      // made anew at the name.
      if (rename_unless_taken(link_name_, name_))
        link_name_.clear();
      else
        ::close(std::exchange(old_fd_, -1));
      return err;
    }
    ::close(std::exchange(old_fd_, -1));
    ::unlinkat(dir_fd_, link_name_.c_str(), 0);
    link_name_.clear();
    return close_named();
  }

  // Renames `from` to `to` in the output's directory where nothing has that name; true when done.
  // Without a rename that refuses to replace, nothing is renamed (ENOSYS).
  bool rename_unless_taken(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(dir_fd_, from.c_str(), dir_fd_, to.c_str(), RENAME_NOREPLACE) == 0;
#else
    return (void)from, (void)to, errno = ENOSYS, false;
#endif
  }

  // Gives the new file the name `name` in the output's directory, through /proc; true when it has
  // it.
  bool link_fresh(const std::string& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    return ::linkat(AT_FDCWD, proc.c_str(), dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  // Sets link_name_ to a short name of this run's own, `.answer.<pid>.<k>`, for which `made()` (a
  // call that makes it without replacing anything) succeeds, trying the next k while that name is
  // taken; 0, or the errno, with no name.
  template <class Make>
  int take_short_name(Make made) {
    for (unsigned attempt = 0;; ++attempt) {
      link_name_ = ".answer." + std::to_string(::getpid()) + "." + std::to_string(attempt);
      if (made()) return 0;
      int err = errno;
      link_name_.clear();
      if (err != EEXIST || attempt == 100) return err;
    }
  }

  // Names the new file where the old answer has left the output's name: at the name if nothing
  // stands there, else through a short name of its own renamed onto it in one step, so that no one
  // ever sees part of an answer there.
  int name_over_whatever_stands() {
    ::close(std::exchange(old_fd_, -1));
    if (link_fresh(name_)) return close_named();
    if (errno != EEXIST) return errno;
    if (int err = take_short_name([this] { return link_fresh(link_name_); })) return err;
    if (::renameat(dir_fd_, link_name_.c_str(), dir_fd_, name_.c_str()) != 0) return errno;
    link_name_.clear();
    return close_named();
  }

  // After a new file that could not be written or named: it is dropped, and the answer goes to the
  // old one, emptied at the open, through the descriptor kept since, or where that has been given
  // up, by its name; 0, or the errno.
  int in_place_after_all() {
    if (!link_name_.empty() && ::unlinkat(dir_fd_, link_name_.c_str(), 0) == 0) link_name_.clear();
    ::close(std::exchange(fd_, -1));
    fresh_ = false;
    in_place_file_ = true;
    if (old_fd_ < 0) return open_in_place(dir_fd_, name_.c_str());
    fd_ = std::exchange(old_fd_, -1);
    return ::fcntl(fd_, F_SETFL, 0) == 0 ? 0 : errno;
  }

  // The answer has its name; a failure to close a file that is not written again is no news.
  int close_named() {
    ::close(std::exchange(fd_, -1));
    return 0;
  }

  // Closes a file written in place; a failure that only the close reports (a network file system)
  // still empties it, through a second descriptor kept for that.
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

  std::string name_, link_name_;  // the output's name in its directory, and a short one of this run's own
  int dir_fd_ = -1;               // the output's directory, opened once, or AT_FDCWD
  int fd_ = -1;
  int old_fd_ = -1;             // the old answer that a new file replaces, open for writing
  struct stat checked_ {};      // and what it was when it was compared
  bool dir_readable_ = false;   // the directory is open for reading, not only as a place
  bool fresh_ = false;          // the answer goes to a new file, named at the end
  bool in_place_file_ = false;  // a plain file opened in place, emptied on failure
};

}  // namespace taskfile
