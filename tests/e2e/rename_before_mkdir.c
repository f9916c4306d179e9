/* Stands in for a user who renames a folder of theirs into place at the very moment korvu is
 * about to make a missing folder. Preloaded into korvu (LD_PRELOAD), it acts once, before the
 * first mkdirat of the name in KORVU_RACE_NAME: a child process takes on the uid and gid in
 * KORVU_RACE_UID and renames KORVU_RACE_FROM to KORVU_RACE_TO, as that user would; then the
 * real mkdirat goes on. korvu cannot tell it from a user who was quick. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int mkdirat(int folder, const char *name, mode_t mode) {
  static int done;
  const char *want = getenv("KORVU_RACE_NAME");
  if (!done && want != NULL && strcmp(name, want) == 0) {
    done = 1;
    pid_t child = fork();
    if (child == 0) {
      unsigned id = (unsigned)strtoul(getenv("KORVU_RACE_UID"), NULL, 10);
      if (setgid(id) != 0 || setuid(id) != 0) _exit(2);
      _exit(rename(getenv("KORVU_RACE_FROM"), getenv("KORVU_RACE_TO")) == 0 ? 0 : 1);
    }
    if (child > 0) waitpid(child, NULL, 0);
  }
  int (*real)(int, const char *, mode_t) =
      (int (*)(int, const char *, mode_t))dlsym(RTLD_NEXT, "mkdirat");
  return real(folder, name, mode);
}
