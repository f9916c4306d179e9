// The path walk against real folders: links in the middle and at the end, loops, files where
// folders belong, folders made on the way, entries that are not plain files, and whose rights
// a root run walks with.
#include "platform/posix/path_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
        " && mkfifo a/fifo && ln -s ../a/b/file a/up"
        // c1 leads to a/b/file through 40 links, as many as a walk follows; d0 through 41.
        " && for i in $(seq 39); do ln -s c$((i + 1)) c$i; done && ln -s a/b/file c40"
        " && ln -s c1 d0");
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

  /// Walk in a child process whose login uid is set to loginUid first (4294967295: none), so
  /// that the identity the walk takes on ends with the child; "skipped" where the kernel
  /// refuses to set it.
  std::string WalkAs(const char* loginUid, const std::string& path) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      int fd = open("/proc/self/loginuid", O_WRONLY);
      bool set = fd >= 0 && write(fd, loginUid, std::strlen(loginUid)) > 0;
      if (fd >= 0) close(fd);
      std::string result = set ? Walk(path, 0) : "skipped";
      // The walk ends beside the last name; whether the identity may look there tells too.
      std::string name;
      Descriptor folder = WalkToEntry(root_ + "/" + path, 0, &name);
      struct stat info;
      if (set && folder.Valid() &&
          fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT)
        result = "errno " + std::to_string(errno);
      _exit(write(out[1], result.data(), result.size()) < 0);
    }
    close(out[1]);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, got);
    close(out[0]);
    waitpid(child, nullptr, 0);
    return result;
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
      {"c1", kFollowLast, "a/b file"},       // 40 links: the most a walk follows
      {"d0", kFollowLast, "errno 40"},       // 41 links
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

// Root's own run (no login user) walks as root until it meets a user's component; it does not
// believe an entry of root's where others may have put it, nor work in such a folder. A root
// run on behalf of a logged-in user walks with that user's rights from "/", whatever the path.
TEST_F(PathWalkTest, WhoseRightsARootRunWalksWith) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Run("chmod 0755 . && mkdir -m 0777 shared && mkdir shared/root shared/user"
      " && mkdir -m 1777 sticky && mkdir sticky/root && mkdir -m 0700 private"
      " && mkdir home && chown 65534:65534 shared/user home && chmod 0777 shared");
  struct Case {
    const char* loginUid;
    const char* path;
    const char* expected;
  };
  const char* kNone = "4294967295";
  const Case cases[] = {
      {kNone, "private/x", "private x"},
      {kNone, "shared/root/x", "errno 1"},        // root's folder where others may put it
      {kNone, "shared/x", "errno 1"},             // root does not work where others may swap things
      {kNone, "shared/user/x", "shared/user x"},  // the user's own folder, as the user
      {kNone, "sticky/root/x", "sticky/root x"},  // the sticky bit keeps root's entries root's
      {"65534", "private/x", "errno 13"},
      {"65534", "home/x", "home x"},
      {"65534", "home/../private/x", "errno 13"},   // nothing leads the user back to root
      {"65534", "shared/root/x", "shared/root x"},  // the user may walk where the user may
      {"0", "private/x", "private x"},              // root logged in: root's own run
  };
  for (const Case& c : cases) {
    std::string result = WalkAs(c.loginUid, c.path);
    if (result == "skipped") GTEST_SKIP() << "the kernel does not let root set its login uid";
    EXPECT_EQ(result, c.expected) << c.loginUid << " " << c.path;
  }
}

}  // namespace
}  // namespace korvu
