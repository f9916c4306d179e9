/* Starts a command and notes when: writes the wall clock (CLOCK_REALTIME, in nanoseconds) to
   FILE, then becomes the command, so that the time noted is that of its exec.
     stopwatch FILE COMMAND [ARGUMENT...] */
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
  struct timespec now;
  FILE *out;
  if (argc < 3) return 2;
  out = fopen(argv[1], "w");
  if (out == NULL) return 2;
  clock_gettime(CLOCK_REALTIME, &now);
  fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  fclose(out);
  execvp(argv[2], argv + 2);
  perror("stopwatch: exec");
  return 127;
}
