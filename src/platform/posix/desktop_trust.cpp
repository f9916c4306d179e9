// The launcher's trust keys, set by running gio: a child with nothing inherited, killed when the
// two calls together take longer than a moment.
#include "platform/posix/desktop_trust.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/posix/file_identity.h"
#include "platform/posix/path_walk.h"
#include "platform/posix/run_owner.h"
#include "platform/posix/sha256.h"

extern char** environ;

namespace korvu {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kGio[] = "/usr/bin/gio";
/// How long both gio calls may take together: the metadata service answers in milliseconds.
constexpr auto kGioTime = std::chrono::seconds(2);
constexpr useconds_t kPoll = 20000;

/// Runs gio with the arguments, its output to /dev/null, and waits for it until the deadline,
/// then kills it. Not started at all once the deadline has passed.
void RunGio(const std::vector<std::string>& arguments, Clock::time_point deadline) {
  if (Clock::now() >= deadline) return;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kGio));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    if (close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
    }
    execve(kGio, argv.data(), environ);
    _exit(127);
  }
  while (Clock::now() < deadline) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    usleep(kPoll);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

/// How many folders above the desktop are looked at, at most: more is no real desktop.
constexpr int kMaxDepth = 256;

/// True when every folder from the one given up to "/" is root's or the user's and none may be
/// changed by others: no one else could swap the desktop, or a folder above it, for their own.
bool AncestryIsTheUsers(int folder, uid_t user) {
  struct stat here;
  if (fstat(folder, &here) != 0) return false;
  int current = folder;
  Descriptor parent;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Descriptor up(openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (!up.Valid() || fstat(up.Get(), &above) != 0) return false;
    if ((above.st_uid != 0 && above.st_uid != user) || OthersMayChange(above)) return false;
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return true;
    here = above;
    parent = std::move(up);
    current = parent.Get();
  }
  return false;
}

/// True when nobody but the user can replace or change the launcher name in the folder.
bool OnlyTheUserMayChange(int folder, const std::string& name) {
  struct stat where, launcher;
  if (fstat(folder, &where) != 0 ||
      fstatat(folder, name.c_str(), &launcher, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  uid_t user = geteuid();
  bool folderIsTheUsers = where.st_uid == user && !OthersMayChange(where);
  return folderIsTheUsers && AncestryIsTheUsers(folder, user) && S_ISREG(launcher.st_mode) &&
         launcher.st_uid == user && (launcher.st_mode & 022) == 0;
}

}  // namespace

void TrustLauncher(int folder, const std::string& name, const std::string& path,
                   const std::string& text) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (ThisRun().kind != RunKind::kOwn || geteuid() == 0 || bus == nullptr || bus[0] == '\0' ||
      access(kGio, X_OK) != 0)
    return;
  if (!OnlyTheUserMayChange(folder, name)) return;
  Clock::time_point deadline = Clock::now() + kGioTime;
  RunGio({"set", "-t", "string", path, "metadata::trusted", "true"}, deadline);
  RunGio({"set", "-t", "string", path, "metadata::xfce-exe-checksum", Sha256Hex(text)}, deadline);
}

}  // namespace korvu
