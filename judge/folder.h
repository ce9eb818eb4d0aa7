// A folder of tests: every regular file NAME.in, in byte order of NAME, and the answer each is
// judged against, NAME.<program>.ans, NAME.ans, NAME.<program>.out or NAME.out, the first
// there; and copies of its files that keep their holes. Linear in the folder's entries and in
// a file's data; checked by tests/judge/judge_test and tests/judge/judge_compare_test.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace judge {

inline bool regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where PATH finds `name`, as a shell does: the first regular file there that may be run, else
// the first regular file (for the caller to refuse as not executable); empty when there is none.
inline std::string in_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  std::istringstream dirs(env ? env : "");
  std::string first;
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (dir.empty() || !regular_file(candidate)) continue;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (first.empty()) first = candidate;
  }
  return first;
}

// The test names of `dir`, sorted; nullopt (and errno) when the folder cannot be read.
inline std::optional<std::vector<std::string>> test_names(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string file = e->d_name;
    // FIFOs, devices and folders named *.in are passed over: reading one could wait for ever.
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".in") == 0 && regular_file(dir + "/" + file))
      names.push_back(file.substr(0, file.size() - 3));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The answer file of test `name` for `program` (a program's name without its folder); empty
// when there is none.
inline std::string answer_file(const std::string& dir, const std::string& name, const std::string& program) {
  for (const std::string& suffix :
       {"." + program + ".ans", std::string(".ans"), "." + program + ".out", std::string(".out")}) {
    std::string path = dir + "/" + name + suffix;
    if (regular_file(path)) return path;
  }
  return "";
}

// The whole of a file, or its first `most` bytes, or nullopt (and errno) when it cannot be read.
inline std::optional<std::string> read_file(const std::string& path, std::size_t most = SIZE_MAX) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char block[65536];
  while (bytes.size() < most) {
    ssize_t k = read(fd, block, std::min(sizeof block, most - bytes.size()));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      int e = errno;
      close(fd);
      errno = e;
      return std::nullopt;
    }
    if (k == 0) break;
    bytes.append(block, static_cast<std::size_t>(k));
  }
  close(fd);
  return bytes;
}

static_assert(sizeof(off_t) >= 8, "a test's file past 2 GiB needs a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace detail {

// The file at `path`, opened read-only without waiting (a FIFO's open would wait for a
// writer) and refused (EINVAL) unless it is a regular file; -1 (and errno) on failure.
inline int open_regular(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    int e = known ? EINVAL : errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Copies bytes [at, end) of `in` to the same place of `out`: by copy_file_range, which may
// move no byte through us, until it fails once (an old kernel, two file systems), then through
// a block, which meets any real error again. A source found shorter ends the range there.
inline bool copy_range(int in, int out, off_t at, off_t end, bool& by_block) {
  while (!by_block && at < end) {
    loff_t from = at, to = at;
    ssize_t k = copy_file_range(in, &from, out, &to, static_cast<std::size_t>(std::min<off_t>(end - at, 1 << 30)), 0);
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) return true;
    if (k < 0)
      by_block = true;
    else
      at += k;
  }
  char block[65536];
  while (at < end) {
    ssize_t k = pread(in, block, static_cast<std::size_t>(std::min<off_t>(end - at, sizeof block)), at);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return k == 0;
    for (ssize_t done = 0; done < k;) {
      ssize_t w = pwrite(out, block + done, static_cast<std::size_t>(k - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        return false;
      }
      done += w;
    }
    at += k;
  }
  return true;
}

// Makes `out`, a new empty file, a copy of the regular file `in` that is never dense where
// `in` is sparse: a reflink where the file system shares blocks, else the data extents alone
// (the whole file where lseek cannot tell them) and the size set last, over the holes. False
// (and errno) on failure.
inline bool copy_sparse(int in, int out) {
#ifdef FICLONE
  if (ioctl(out, FICLONE, in) == 0) return true;
#endif
  struct stat st;
  if (fstat(in, &st) != 0) return false;
  bool by_block = false;
  for (off_t at = 0; at < st.st_size;) {
    off_t data = lseek(in, at, SEEK_DATA), hole = st.st_size;
    if (data < 0 && errno == ENXIO) break;  // holes alone from here on
    if (data < 0 && errno != EINVAL) return false;
    if (data < 0)
      data = at;
    else if ((hole = lseek(in, data, SEEK_HOLE)) < 0)
      return false;
    hole = std::min(hole, st.st_size);
    if (data >= hole) break;
    if (!copy_range(in, out, data, hole, by_block)) return false;
    at = hole;
  }
  return ftruncate(out, st.st_size) == 0;
}

}  // namespace detail

// A new file without a name in `dir`, for reading and writing by us alone (0600): made so
// where the file system can, else named and unlinked at once.
inline int unnamed_file(const std::string& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path = dir + "/.taken.XXXXXX";
  fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

// Copies the regular file `from` to a new file `to`, its holes kept; false (and errno) on
// failure.
inline bool copy_file(const std::string& from, const std::string& to) {
  int in = detail::open_regular(from);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = out >= 0 && detail::copy_sparse(in, out);
  int e = errno;
  close(in);
  if (out >= 0 && close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  errno = e;
  return ok;
}

// A copy of the regular file at `path` that nothing can reach but the descriptor returned (a
// file without a name in `dir`, its holes kept): what a program does to the file later cannot
// change it. -1 (and errno) on failure; a FIFO or a folder is refused at once.
inline int taken(const std::string& path, const std::string& dir) {
  int in = detail::open_regular(path);
  if (in < 0) return -1;
  int out = unnamed_file(dir);
  bool ok = out >= 0 && detail::copy_sparse(in, out);
  int e = errno;
  close(in);
  if (!ok) {
    if (out >= 0) close(out);
    errno = e;
    return -1;
  }
  return out;
}

}  // namespace judge
