// The output file opened for the answer, created afresh in place of an old answer so that
// writing the new one waits on no disk write of the old: when that may be done, and the
// creation, which never follows what another process puts in the old one's place. A few
// system calls.
// Checked in tests/taskfile_test.cpp and black-box in tests/environment_test.cpp.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace taskfile {

// Emptying an old answer in place makes the file system (ext4 among others) write the new
// answer through to the disk when it is closed, which a run in a loop over tests waits for;
// a new file has no such wait. So an old answer that is only an answer is removed and the
// output made anew: a plain file of ours, writable by us, with one name, no execute bit (a
// program is not an answer, and a running one must stay refused) and no extended attributes
// (access lists, labels), which a new file would not have. Anything else (a link, a FIFO, a
// device, a shared or foreign file) is written in place, through the link, as it always was.
inline bool replaceable(const char* path, const struct stat& old) {
  return S_ISREG(old.st_mode) && old.st_nlink == 1 && old.st_uid == ::geteuid() && (old.st_mode & S_IWUSR) &&
         !(old.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) && ::llistxattr(path, nullptr, 0) == 0;
}

// Creates path anew after its old answer, described by `old`, is gone: never through anything
// that stands there now (O_EXCL follows no link and opens no file), so a name planted in the
// meantime fails the run instead of receiving the answer. The old group and mode are put back
// where the creation mask or the directory changed them, the group first, since a change of
// group clears the set-id bits. The descriptor, or -1 with errno.
inline int create_afresh(const char* path, const struct stat& old) {
  const mode_t mode = old.st_mode & 07777;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat made;
  if (::fstat(fd, &made) == 0) {
    if (made.st_gid != old.st_gid) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (made.st_gid != old.st_gid || (made.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
  }
  return fd;
}

// Opens the output file at path for the answer, empty: created afresh in place of an old
// answer that may be replaced, else as fopen(path, "w") opens it (created, or emptied in place
// and through a link). Once the old answer is removed, only a new file will do: opening the
// path as usual then could follow a link planted in the meantime. The descriptor, or -1 with
// errno. `remove` removes the old answer, a parameter so that a test can plant something in
// its place.
template <class Remove = int (*)(const char*)>
int open_answer_file(const char* path, Remove remove = ::unlink) {
  struct stat old;
  if (::lstat(path, &old) == 0 && replaceable(path, old) && remove(path) == 0) return create_afresh(path, old);
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

}  // namespace taskfile
