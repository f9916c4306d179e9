/* The floor of a start-up: a C program that prints one line, as korvu -? prints its first. */
#include <stdio.h>

int main(void) {
  puts("-l <ip address>|<computer name> : lookup ip address or computer name");
  return 0;
}
