// A folder of tests: every regular file NAME.in, in byte order of NAME, and the answer each is
// judged against, NAME.<program>.ans, NAME.ans, NAME.<program>.out or NAME.out, the first
// there. Linear in the folder's entries; checked by tests/judge_test.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace judge {

inline bool regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

// Copies file `from` to a new file `to` through a 64 KiB block; false (and errno) on failure.
inline bool copy_file(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char block[65536];
  while (ok) {
    ssize_t k = read(in, block, sizeof block);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      ok = k == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < k;) {
      ssize_t w = write(out, block + done, static_cast<std::size_t>(k - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  int e = errno;
  close(in);
  if (out >= 0 && close(out) != 0) ok = false;
  errno = e;
  return ok;
}

}  // namespace judge
