/* Tells in what order korvu makes its data last and puts it in place. Preloaded into korvu
 * (LD_PRELOAD), it appends one line to the file in KORVU_SYNC_LOG for each fsync ("fsync" and
 * the name of what the descriptor stands for) and each renameat ("rename" and both names),
 * then lets the real call go on. A save that renamed its new file over the old one before
 * that file reached the disk shows in the order of the lines. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void note(const char *what, const char *first, const char *second) {
  const char *path = getenv("KORVU_SYNC_LOG");
  FILE *log = path != NULL ? fopen(path, "ae") : NULL;
  if (log == NULL) return;
  fprintf(log, "%s %s%s%s\n", what, first, second != NULL ? " " : "", second != NULL ? second : "");
  fclose(log);
}

int fsync(int fd) {
  char self[64], target[PATH_MAX];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(self, target, sizeof target - 1);
  target[length > 0 ? length : 0] = '\0';
  const char *slash = strrchr(target, '/');
  note("fsync", slash != NULL ? slash + 1 : target, NULL);
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}

int renameat(int from_folder, const char *from, int to_folder, const char *to) {
  note("rename", from, to);
  int (*real)(int, const char *, int, const char *) =
      (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
  return real(from_folder, from, to_folder, to);
}
