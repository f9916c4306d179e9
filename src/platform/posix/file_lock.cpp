// The lock file: made with O_EXCL or taken as a plain file through the walk's own opener, then
// flock with SIGALRM from an interval timer, installed without SA_RESTART and unblocked for the
// wait, to end it.
#include "platform/posix/file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>

namespace korvu {

namespace {

extern "C" void OnAlarm(int) {}

/// The lock file, made anew or, when it is there, opened only if it is a plain file.
Descriptor OpenLockFile(int folder, const std::string& name) {
  // Made and lost again by someone else in between: one more round settles it.
  for (int round = 0; round < 2; ++round) {
    Descriptor made(openat(folder, name.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (made.Valid() || errno != EEXIST) return made;
    struct stat info;
    Descriptor found = OpenPlainFileAt(folder, name, &info, O_RDWR);
    if (found.Valid()) return found;
    if (errno != ENOENT || fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return found;
  }
  return Descriptor();
}

/// Waits for the exclusive lock on fd for at most seconds.
bool LockWithin(int fd, unsigned seconds) {
  struct sigaction alarm = {}, previous = {};
  alarm.sa_handler = OnAlarm;
  sigemptyset(&alarm.sa_mask);
  if (sigaction(SIGALRM, &alarm, &previous) != 0) return false;
  // A parent may have blocked the signal: the wait would then outlast the timer.
  sigset_t alarmOnly, mask;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  if (sigprocmask(SIG_UNBLOCK, &alarmOnly, &mask) != 0) {
    sigaction(SIGALRM, &previous, nullptr);
    return false;
  }
  itimerval timer = {}, stopped = {};
  timer.it_value.tv_sec = static_cast<time_t>(seconds);
  bool locked = false;
  if (setitimer(ITIMER_REAL, &timer, nullptr) == 0) {
    for (;;) {
      if (flock(fd, LOCK_EX) == 0) {
        locked = true;
        break;
      }
      itimerval left = {};
      // Only the timer's own signal ends the wait; any other interruption waits on.
      if (errno != EINTR || getitimer(ITIMER_REAL, &left) != 0 ||
          (left.it_value.tv_sec == 0 && left.it_value.tv_usec == 0))
        break;
    }
    setitimer(ITIMER_REAL, &stopped, nullptr);
  }
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  return locked;
}

}  // namespace

Descriptor LockFileAt(int folder, const std::string& name, unsigned seconds) {
  Descriptor lock = OpenLockFile(folder, name);
  if (lock.Valid() && !LockWithin(lock.Get(), seconds)) lock.Reset();
  return lock;
}

}  // namespace korvu
