// The tests of a folder the judge is given: its NAME.in files, or where it holds data/, a
// problem package's tests (data/sample, data/secret and the groups below them, then
// data/invalid_input), each with whether its input must be rejected. Linear in the entries.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "folder.h"

namespace judge {

struct Test {
  std::string dir;           // the folder holding NAME.in
  std::string base;          // NAME
  std::string name;          // as its row shows it: NAME, or its path below data/ in a package
  bool must_reject = false;  // by data/invalid_input/ or a NAME.rejected beside it
};

namespace detail {

inline bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders from data/ down to the one being listed, by identity: a symbolic link back to
// one of them would make the listing endless, and is passed over.
using Ancestors = std::vector<std::pair<dev_t, ino_t>>;

// The entries of `dir` but "." and "..", sorted; nullopt (and errno) when it cannot be read.
inline std::optional<std::vector<std::string>> entries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A group of a package: its tests and its groups, merged in the order of their names, as a
// package's groups run. A folder reached through a symbolic link is followed, unless it is one
// the listing is already in.
inline bool add_group(const std::string& dir, const std::string& shown, bool must_reject, std::vector<Test>& tests,
                      Ancestors& above) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return false;
  for (const auto& [dev, ino] : above)
    if (dev == st.st_dev && ino == st.st_ino) return true;
  auto names = entries(dir);
  if (!names) return false;
  above.emplace_back(st.st_dev, st.st_ino);
  for (const std::string& file : *names) {
    std::string path = dir + "/" + file;
    if (is_folder(path)) {
      if (!add_group(path, shown + file + "/", must_reject, tests, above)) return false;
    } else if (file.size() > 3 && file.compare(file.size() - 3, 3, ".in") == 0 && regular_file(path)) {
      std::string base = file.substr(0, file.size() - 3);
      tests.push_back({dir, base, shown + base, must_reject || regular_file(dir + "/" + base + ".rejected")});
    }
  }
  above.pop_back();
  return true;
}

}  // namespace detail

// The tests of `dir`, in the order they run; nullopt (and errno) when a folder cannot be read.
inline std::optional<std::vector<Test>> tests_of(const std::string& dir) {
  std::vector<Test> tests;
  std::string data = dir + "/data";
  if (detail::is_folder(data)) {
    detail::Ancestors above;
    for (const char* group : {"sample", "secret", "invalid_input"})
      if (detail::is_folder(data + "/" + group) &&
          !detail::add_group(data + "/" + group, std::string(group) + "/", std::string(group) == "invalid_input", tests,
                             above))
        return std::nullopt;
    return tests;
  }
  auto names = test_names(dir);
  if (!names) return std::nullopt;
  for (const std::string& base : *names)
    tests.push_back({dir, base, base, regular_file(dir + "/" + base + ".rejected")});
  return tests;
}

}  // namespace judge
