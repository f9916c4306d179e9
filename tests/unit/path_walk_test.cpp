// The path walk against real folders: links in the middle and at the end, loops, files where
// folders belong, folders made on the way, and entries that are not plain files.
#include "platform/posix/path_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace korvu {
namespace {

class PathWalkTest : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/korvu-walk-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    Run("mkdir -p a/b && echo x > a/b/file && ln -s a/b middle && ln -s " + root_ +
        "/a absolute && ln -s loop2 loop1 && ln -s loop1 loop2 && ln -s missing/new.ini dangling"
        " && mkfifo a/fifo && ln -s ../a/b/file a/up");
  }
  void TearDown() override { Run("cd / && rm -rf '" + root_ + "'"); }

  void Run(const std::string& command) {
    ASSERT_EQ(std::system(("cd '" + root_ + "' && " + command).c_str()), 0) << command;
  }

  /// Where the walk ends: the folder's path relative to the test's root, then the name; or
  /// the errno of a failed walk.
  std::string Walk(const std::string& path, unsigned options) {
    std::string name;
    Descriptor folder = WalkToEntry(root_ + "/" + path, options, &name);
    if (!folder.Valid()) return "errno " + std::to_string(errno);
    char self[64], target[4096];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", folder.Get());
    ssize_t length = readlink(self, target, sizeof target - 1);
    if (length < 0) return "unreadable";
    std::string where(target, static_cast<std::size_t>(length));
    where = where.size() > root_.size() ? where.substr(root_.size() + 1) : "";
    return where + " " + name;
  }

  std::string root_;
};

TEST_F(PathWalkTest, EndsWhereTheLinksLead) {
  struct Case {
    const char* path;
    unsigned options;
    const char* expected;
  };
  const Case cases[] = {
      {"a/b/file", 0, "a/b file"},
      {"middle/file", 0, "a/b file"},        // a relative link in the middle
      {"absolute/b/file", 0, "a/b file"},    // an absolute one
      {"a/b/../b/./file", 0, "a/b file"},    // dots walked, not dropped
      {"middle", 0, " middle"},              // the last link stays unless asked
      {"middle", kFollowLast, "a b"},        // followed, it names its target
      {"a/up", kFollowLast, "a/b file"},     // .. in a link's text, from its folder
      {"dangling", kFollowLast, "errno 2"},  // its target's folder is missing
      {"loop1/x", 0, "errno 40"},            // links that lead to each other end
      {"a/b/file/x", 0, "errno 20"},         // a file where a folder belongs
      {"a/fifo/x", 0, "errno 20"},           // so is a FIFO, which is not opened
      {"none/x", 0, "errno 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.path, c.options), c.expected) << c.path;
}

TEST_F(PathWalkTest, MakesMissingFoldersOnTheWayAndThroughLinks) {
  EXPECT_EQ(Walk("new/deeper/korvu.ini", kMakeFolders), "new/deeper korvu.ini");
  EXPECT_EQ(Walk("dangling", kMakeFolders | kFollowLast), "missing new.ini");
  struct stat info;
  ASSERT_EQ(stat((root_ + "/new/deeper").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(PathWalkTest, OpensOnlyPlainFiles) {
  std::string name;
  Descriptor folder = WalkToEntry(root_ + "/a/x", 0, &name);
  ASSERT_TRUE(folder.Valid());
  struct stat info;
  Descriptor file = OpenPlainFileAt(folder.Get(), "b/file", &info);
  EXPECT_TRUE(file.Valid());
  EXPECT_EQ(info.st_size, 2);
  // Not plain files: none is opened (a FIFO would wait for a writer), each reads as missing.
  for (const char* entry : {"fifo", "b", "up", "absent"}) {
    errno = 0;
    EXPECT_FALSE(OpenPlainFileAt(folder.Get(), entry, &info).Valid()) << entry;
    EXPECT_EQ(errno, ENOENT) << entry;
  }
}

}  // namespace
}  // namespace korvu
