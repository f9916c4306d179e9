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

#include "platform/posix/run_owner.h"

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

  /// Walk in a child process whose run is decided anew with SUDO_UID and the login uid set
  /// as given (null: unset), HOME the test's folder, so that the identity the walk takes on
  /// ends with the child; "skipped" where the kernel refuses to set the login uid.
  std::string WalkAs(const char* sudoUid, const char* loginUid, const std::string& path,
                     unsigned options = 0) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      bool set = true;
      if (loginUid != nullptr) {
        int fd = open("/proc/self/loginuid", O_WRONLY);
        set = fd >= 0 && write(fd, loginUid, std::strlen(loginUid)) > 0;
        if (fd >= 0) close(fd);
      }
      if (sudoUid != nullptr) setenv("SUDO_UID", sudoUid, 1);
      setenv("HOME", root_.c_str(), 1);
      DecideThisRun();
      std::string result = set ? Walk(path, options) : "skipped";
      // The walk ends beside the last name; whether the identity may look there tells too.
      std::string name;
      Descriptor folder = WalkToEntry(root_ + "/" + path, options, &name);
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
      {"middle/../b/file", 0, "a/b file"},   // .. from the link's target, not the text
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

// Root's own run (no caller) walks as root until it meets a user's component; it does not
// believe an entry of root's where others may have put it, nor work or make a folder in such a
// folder. A run on behalf of a caller walks with that user's rights from "/", whatever the
// path; one whose sources of the caller disagree walks nowhere. In every run a link in a folder
// that others may write is followed only when it is the folder owner's or the walker's own.
TEST_F(PathWalkTest, WhoseRightsARootRunWalksWith) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Run("chmod 0755 . && mkdir -m 0777 shared && mkdir shared/root shared/user"
      " && mkdir -m 1777 sticky && mkdir sticky/root && mkdir -m 0700 private"
      " && mkdir home && chown 65534:65534 shared/user home && chmod 0777 shared"
      // a team folder of 65534's that a group may write, with another user's link in it
      " && mkdir -m 2775 team && ln -s ../private team/theirs && ln -s ../home team/own"
      " && chown -h 65533 team/theirs && chown -h 65534:65534 team team/own"
      " && ln -s ../home sticky/theirs && ln -s ../home sticky/own"
      " && chown -h 65533 sticky/theirs && chown -h 65534 sticky/own"
      // a folder of root's that only its group may enter, holding a link of an unknown user's
      " && mkdir -m 0750 grouped && mkdir grouped/inner && ln -s inner grouped/ghost"
      " && chown -h 4000000:0 grouped/ghost");
  struct Case {
    const char* sudoUid;
    const char* loginUid;
    const char* path;
    const char* expected;
  };
  const char* kNone = "4294967295";
  const Case cases[] = {
      {nullptr, kNone, "private/x", "private x"},
      {nullptr, kNone, "shared/root/x", "errno 1"},  // root's folder where others may put it
      {nullptr, kNone, "shared/x", "errno 1"},  // root does not work where others may swap things
      {nullptr, kNone, "shared/user/x", "shared/user x"},  // the user's own folder, as the user
      {nullptr, kNone, "sticky/root/x", "sticky/root x"},  // the sticky bit keeps root's entries
      {nullptr, kNone, "team/own/x", "home x"},            // the folder owner's link
      {nullptr, kNone, "team/theirs/x", "errno 13"},       // a third user's: not followed
      {nullptr, kNone, "sticky/theirs/x", "errno 13"},     // nor in a sticky folder
      {nullptr, kNone, "grouped/ghost/x", "errno 13"},  // no group of the folder's taken on
      {nullptr, "65534", "private/x", "private x"},        // the login uid alone names nobody
      {"65534", kNone, "private/x", "errno 13"},
      {"65534", kNone, "home/x", "home x"},
      {"65534", kNone, "home/../private/x", "errno 13"},   // nothing leads the user back to root
      {"65534", kNone, "shared/root/x", "shared/root x"},  // the user may walk where they may
      {"65534", kNone, "sticky/own/x", "home x"},          // the walker's own link
      {"65534", kNone, "sticky/theirs/x", "errno 13"},
      {"65534", "65534", "home/x", "home x"},  // the login uid witnessing the same user
      {"65534", "0", "home/x", "errno 1"},     // sources that disagree: no file step at all
      {"65534x", kNone, "home/x", "errno 1"},  // nor with a malformed one
      {"0", kNone, "private/x", "private x"},  // root called: root's own run
  };
  for (const Case& c : cases) {
    std::string result = WalkAs(c.sudoUid, c.loginUid, c.path);
    if (result == "skipped") GTEST_SKIP() << "the kernel does not let root set its login uid";
    EXPECT_EQ(result, c.expected) << (c.sudoUid ? c.sudoUid : "-") << " " << c.loginUid << " "
                                  << c.path;
  }
}

// Nothing is made before the folder that would hold it is judged: root makes no folder where
// others may change it, and the folders it makes are the owner's alone, whatever the umask.
TEST_F(PathWalkTest, RootMakesFoldersOnlyWhereOthersCannotChangeThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Run("mkdir -m 0777 shared && mkdir -m 0775 grouped");
  mode_t umask_before = umask(0);
  EXPECT_EQ(WalkAs(nullptr, nullptr, "shared/new/x", kMakeFolders), "errno 1");
  EXPECT_EQ(WalkAs(nullptr, nullptr, "grouped/new/x", kMakeFolders), "errno 1");
  EXPECT_EQ(Walk("made/x", kMakeFolders), "made x");
  umask(umask_before);
  struct stat info;
  EXPECT_NE(stat((root_ + "/shared/new").c_str(), &info), 0);
  ASSERT_EQ(stat((root_ + "/made").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace korvu
