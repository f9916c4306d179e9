// The launcher's trust keys, set by running gio: a child with nothing inherited, killed when it
// takes longer than a moment.
#include "platform/posix/desktop_trust.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/posix/sha256.h"

extern char** environ;

namespace korvu {

namespace {

constexpr char kGio[] = "/usr/bin/gio";
/// How long one gio may take: the metadata service answers in milliseconds.
constexpr int kPolls = 100;
constexpr useconds_t kPoll = 20000;

/// Runs gio with the arguments, its output to /dev/null, and waits for it a bounded time.
void RunGio(const std::vector<std::string>& arguments) {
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
  for (int poll = 0; poll < kPolls; ++poll) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    usleep(kPoll);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

void TrustLauncher(const std::string& path, const std::string& text) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (geteuid() == 0 || bus == nullptr || bus[0] == '\0' || access(kGio, X_OK) != 0) return;
  RunGio({"set", "-t", "string", path, "metadata::trusted", "true"});
  RunGio({"set", "-t", "string", path, "metadata::xfce-exe-checksum", Sha256Hex(text)});
}

}  // namespace korvu
