// The old answer replaced by a fresh file: which old answers may be, and that the creation
// follows nothing planted in the old one's place and puts back the old mode and group, also
// where the creation mask or a set-group directory would change them. The programs' use of
// it is checked black-box in environment_test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/fresh_output.h"
#include "runner.h"

namespace {

namespace fs = std::filesystem;

constexpr gid_t kNobody = 65534;

class FreshOutput : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = runner::fresh_directory(); }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string make(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    std::ofstream(path(name)) << bytes;
    EXPECT_EQ(chmod(path(name).c_str(), mode), 0);
    return path(name);
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static struct stat status(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(lstat(file.c_str(), &st), 0) << file;
    return st;
  }
  fs::path dir_;
};

TEST_F(FreshOutput, OnlyAnOldAnswerThatIsOnlyAnAnswerIsReplaced) {
  std::string plain = make("plain", "old\n");
  EXPECT_TRUE(taskfile::replaceable(plain.c_str(), status(plain)));
  struct Case {
    std::string name;
    mode_t mode;
  } kept[] = {{"program", 0755}, {"group-program", 0654}, {"read-only", 0444}};
  for (const Case& c : kept) {
    std::string file = make(c.name, "old\n", c.mode);
    EXPECT_FALSE(taskfile::replaceable(file.c_str(), status(file))) << c.name;
  }
  std::string shared = make("shared", "old\n");
  fs::create_hard_link(shared, path("other-name"));
  EXPECT_FALSE(taskfile::replaceable(shared.c_str(), status(shared)));
  fs::create_symlink(plain, path("link"));
  EXPECT_FALSE(taskfile::replaceable(path("link").c_str(), status(path("link"))));
  std::string labelled = make("labelled", "old\n");
  if (setxattr(labelled.c_str(), "user.note", "x", 1, 0) == 0) {
    EXPECT_FALSE(taskfile::replaceable(labelled.c_str(), status(labelled)));
  }
  if (geteuid() == 0) {
    std::string foreign = make("foreign", "old\n");
    ASSERT_EQ(chown(foreign.c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(taskfile::replaceable(foreign.c_str(), status(foreign)));
  }
}

// Only where no one else can add a name, so that no one can take the old answer's place
// while it is replaced: not in a directory that others may write, a shared sticky one among
// them, nor one with an access list or another's.
TEST_F(FreshOutput, OnlyInADirectoryOfOursAlone) {
  struct Case {
    std::string name;
    mode_t mode;
  } shared[] = {{"group", 0770}, {"everyone", 0707}, {"sticky", 01777}};
  for (const Case& c : shared) {
    fs::create_directory(dir_ / c.name);
    std::string file = make(c.name + "/answer", "old\n");
    ASSERT_EQ(chmod((dir_ / c.name).c_str(), c.mode), 0);
    EXPECT_FALSE(taskfile::replaceable(file.c_str(), status(file))) << c.name;
    ASSERT_EQ(chmod((dir_ / c.name).c_str(), 0700), 0);
    EXPECT_TRUE(taskfile::replaceable(file.c_str(), status(file))) << c.name;
  }
  fs::create_directory(dir_ / "listed");
  std::string listed = make("listed/answer", "old\n");
  if (setxattr((dir_ / "listed").c_str(), "user.note", "x", 1, 0) == 0) {
    EXPECT_FALSE(taskfile::replaceable(listed.c_str(), status(listed)));
  }
  if (geteuid() == 0) {
    fs::create_directory(dir_ / "theirs");
    std::string theirs = make("theirs/answer", "old\n");
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(taskfile::replaceable(theirs.c_str(), status(theirs)));
  }
  // A bare name is looked up in the working directory.
  std::string here = make("here", "old\n");
  fs::path was = fs::current_path();
  fs::current_path(dir_);
  EXPECT_TRUE(taskfile::replaceable("here", status(here)));
  ASSERT_EQ(chmod(dir_.c_str(), 0770), 0);
  EXPECT_FALSE(taskfile::replaceable("here", status(here)));
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  fs::current_path(was);
}

// Whatever stands in the old answer's place once it is gone, a link above all, is never
// opened: the creation fails and the link's target keeps its bytes.
TEST_F(FreshOutput, CreationFollowsNothingPlantedInTheOldPlace) {
  std::string target = make("target", "precious\n");
  struct stat old = status(make("answer", "old\n"));
  ASSERT_EQ(unlink(path("answer").c_str()), 0);
  fs::create_symlink(target, path("answer"));
  errno = 0;
  EXPECT_EQ(taskfile::create_afresh(path("answer").c_str(), old), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read(target), "precious\n");
  ASSERT_EQ(unlink(path("answer").c_str()), 0);
  // Nor a FIFO, which would not wait here: it has a reader.
  ASSERT_EQ(mkfifo(path("answer").c_str(), 0666), 0);
  int reader = open(path("answer").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int fd = taskfile::create_afresh(path("answer").c_str(), old);
  EXPECT_EQ(fd, -1);
  if (fd >= 0) close(fd);
  close(reader);
}

// The same through the whole opening: a link planted between the old answer's removal and
// the creation makes the opening fail, and never receives the answer.
TEST_F(FreshOutput, OpeningFailsWhenTheOldPlaceIsTakenMeanwhile) {
  std::string target = make("target", "precious\n");
  std::string answer = make("answer", "old\n");
  auto plant = [&](const char* file) {
    int removed = unlink(file);
    fs::create_symlink(target, file);
    return removed;
  };
  errno = 0;
  EXPECT_EQ(taskfile::open_answer_file(answer.c_str(), plant), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read(target), "precious\n");
  // Without an old answer to replace, the path is opened as always, through the link.
  int fd = taskfile::open_answer_file(answer.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "2\n", 2), 2);
  close(fd);
  EXPECT_EQ(read(target), "2\n");
  EXPECT_TRUE(S_ISLNK(status(answer).st_mode));
}

TEST_F(FreshOutput, OldModeAndGroupArePutBack) {
  // More than the usual creation mask leaves, and set-id bits that a change of group clears.
  for (mode_t mode : {mode_t{0666}, mode_t{0600}, mode_t{06644}}) {
    struct stat old = status(make("answer", "old\n", mode));
    if (geteuid() == 0) old.st_gid = kNobody;  // a group the new file would not get
    ASSERT_EQ(unlink(path("answer").c_str()), 0);
    int fd = taskfile::create_afresh(path("answer").c_str(), old);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat made = status(path("answer"));
    EXPECT_EQ(made.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(made.st_gid, old.st_gid);
    ASSERT_EQ(unlink(path("answer").c_str()), 0);
  }
  if (geteuid() != 0) return;
  // A set-group directory gives new files its group; the old answer's is put back.
  fs::create_directory(dir_ / "shared");
  ASSERT_EQ(chown((dir_ / "shared").c_str(), 0, kNobody), 0);
  ASSERT_EQ(chmod((dir_ / "shared").c_str(), 02775), 0);
  std::string inside = path("shared/answer");
  struct stat old = status(make("shared/answer", "old\n"));
  ASSERT_EQ(chown(inside.c_str(), 0, 0), 0);
  old.st_gid = 0;
  ASSERT_EQ(unlink(inside.c_str()), 0);
  int fd = taskfile::create_afresh(inside.c_str(), old);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(status(inside).st_gid, 0u);
}

}  // namespace
