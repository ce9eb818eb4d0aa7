// The judge's scratch folder in TMPDIR (or /tmp), held by a descriptor: each test's folder is
// made in it, and after each test it is emptied, whatever the program put there or in its
// parent. A program that removed or moved it costs no other test: the next test gets a new
// one. Emptying is linear in what the program left.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace judge {

namespace detail {

// How deep below the scratch folder one pass goes: each level holds two descriptors open.
constexpr int kDeepest = 256;

// Removes everything in the open folder `dir` (its descriptor stays open): entries of any kind,
// folders below it whose modes a program took away given back their rights first, symbolic
// links removed, never followed. A folder kDeepest levels down is moved up into `top` instead,
// and `moved` set, for the next pass to remove. False when something could not be removed.
inline bool empty_folder(int dir, int top, bool& moved, int depth = 0) {
  int copy = dup(dir);
  DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!d) {
    if (copy >= 0) close(copy);
    return false;
  }
  rewinddir(d);  // the duplicate shares the folder's offset, which an earlier pass left at its end
  bool ok = true;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (unlinkat(dir, name.c_str(), 0) == 0) continue;
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
      ok = false;
      continue;
    }
    fchmodat(dir, name.c_str(), 0700, 0);
    if (depth >= kDeepest) {
      std::string up = ".deep." + std::to_string(st.st_ino);
      if (renameat(dir, name.c_str(), top, up.c_str()) == 0)
        moved = true;
      else
        ok = false;
      continue;
    }
    int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      ok = empty_folder(sub, top, moved, depth + 1) && ok;
      close(sub);
    }
    ok = unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 && ok;
  }
  closedir(d);
  return ok;
}

}  // namespace detail

class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { remove(); }

  // Makes sure the folder is there, still at its name; false (and errno) when no new one can be
  // made.
  bool ready() {
    struct stat at_name, held;
    if (fd_ >= 0 && stat(path_.c_str(), &at_name) == 0 && fstat(fd_, &held) == 0 && at_name.st_dev == held.st_dev &&
        at_name.st_ino == held.st_ino)
      return true;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (!base_.empty() ? base_ : std::string(tmp && *tmp ? tmp : "/tmp")) + "/judge.XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    // Absolute, as a relative TMPDIR is not: a checker runs in a folder of its own and is
    // given paths in this one, and a path that starts with '-' would read as an option.
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(pattern, ec);
    path_ = ec ? pattern : whole.string();
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0;
  }

  // A new folder of ours in it, named from `stem`; its path, empty (and errno) when none can be.
  std::string folder(const std::string& stem) {
    for (int k = 0; k < 100; ++k) {
      std::string name = stem + "." + std::to_string(k);
      if (mkdirat(fd_, name.c_str(), 0700) == 0) return path_ + "/" + name;
      if (errno != EEXIST) return "";
    }
    return "";
  }

  // Removes all it holds, a pass more for each time folders nested too deep were moved up: as
  // many passes as the deepest nesting has multiples of kDeepest levels.
  void empty() {
    // Its own rights first, which a program of the same user may have taken away (chmod 0 ..).
    if (fd_ >= 0) fchmod(fd_, 0700);
    for (bool moved = fd_ >= 0; moved;) {
      moved = false;
      detail::empty_folder(fd_, fd_, moved);
    }
  }

  // Removes all it holds and itself, where it is still at its name.
  void remove() {
    if (fd_ < 0) return;
    empty();
    struct stat at_name, held;
    if (stat(path_.c_str(), &at_name) == 0 && fstat(fd_, &held) == 0 && at_name.st_dev == held.st_dev &&
        at_name.st_ino == held.st_ino)
      rmdir(path_.c_str());
    close(fd_);
    fd_ = -1;
  }

  const std::string& path() const { return path_; }

  // Where a folder made anew goes from now on, in place of TMPDIR: a worker's is in the judge's
  // own, and where that is gone no new one is made.
  void place_in(const std::string& dir) { base_ = dir; }

 private:
  std::string path_;
  std::string base_;  // where a new folder goes, when not TMPDIR
  int fd_ = -1;
};

}  // namespace judge
