// The output file opened for the answer, created afresh in place of an old answer so that
// writing the new one waits on no disk write of the old: when that may be done, and the
// creation, which never follows what another process puts in the old one's place. A few
// system calls. Checked in tests/fresh_output_test.cpp and black-box in
// tests/environment_test.cpp.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace taskfile {

// Emptying an old answer in place makes the file system (ext4 among others) write the new
// answer through to the disk when it is closed, which a run in a loop over tests waits for;
// a new file has no such wait. So an old answer that is only an answer is removed and the
// output made anew: a plain file of ours, writable by us, with one name, no execute bit (a
// program is not an answer, and a running one must stay refused), no extended attributes
// (access lists, labels), which a new file would not have, and a group we can give a new file;
// and only in a directory where no one else can add a name (ours, writable by us alone, with
// no access list, which a new file could also inherit), so that no one can put anything in
// the old answer's place while it is replaced. Anything else (a link, a FIFO, a device, a
// shared or foreign file, a shared directory) is written in place, through the link, as it
// always was.
inline bool replaceable(const char* path, const struct stat& old) {
  if (!S_ISREG(old.st_mode) || old.st_nlink != 1 || old.st_uid != ::geteuid() || !(old.st_mode & S_IWUSR) ||
      (old.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) || ::llistxattr(path, nullptr, 0) != 0)
    return false;
  if (old.st_gid != ::getegid() && ::geteuid() != 0) {
    gid_t groups[256];
    int count = ::getgroups(256, groups);
    bool member = false;
    for (int k = 0; k < count; ++k) member |= groups[k] == old.st_gid;
    if (!member) return false;
  }
  std::string dir = path;
  std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  struct stat place;
  return ::stat(dir.c_str(), &place) == 0 && place.st_uid == ::geteuid() && !(place.st_mode & (S_IWGRP | S_IWOTH)) &&
         ::listxattr(dir.c_str(), nullptr, 0) == 0;
}

// Creates path anew after its old answer, described by `old`, is gone: never through anything
// that stands there now (O_EXCL follows no link and opens no file), so a name planted in the
// meantime fails the run instead of receiving the answer. The file is made for its owner
// alone, then given the old group (before the mode, since a change of group clears the set-id
// bits) and the old mode, so that no one else can open it on the way. Should the group not be
// given after all, the group keeps no access. The descriptor, or -1 with errno.
inline int create_afresh(const char* path, const struct stat& old) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return -1;
  mode_t mode = old.st_mode & 07777;
  struct stat made;
  if (::fstat(fd, &made) != 0 || (made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0))
    mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
  if (mode != (S_IRUSR | S_IWUSR)) (void)::fchmod(fd, mode);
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
