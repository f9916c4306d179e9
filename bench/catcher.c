/* The wakee's side of the benchmark: watches every frame on one interface and, for each
   wake-up (a UDP datagram to port 7 or 9 whose payload starts with six bytes FF, or a raw
   Wake-on-LAN frame of ethertype 0x0842), prints "udp NS" or "raw NS" with the time the
   kernel received it (CLOCK_REALTIME, nanoseconds), one line each, flushed at once.
     catcher INTERFACE SECONDS */
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

static int IsWake(const unsigned char *p, size_t n) {
  static const unsigned char ff[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return n >= 6 && memcmp(p, ff, 6) == 0;
}

int main(int argc, char **argv) {
  unsigned char frame[2048];
  char control[256];
  int fd, on = 1;
  struct sockaddr_ll local;
  time_t end;
  if (argc != 3) return 2;
  end = time(NULL) + atoi(argv[2]);
  fd = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
  memset(&local, 0, sizeof local);
  local.sll_family = AF_PACKET;
  local.sll_protocol = htons(ETH_P_ALL);
  local.sll_ifindex = (int)if_nametoindex(argv[1]);
  if (fd < 0 || local.sll_ifindex == 0 || bind(fd, (struct sockaddr *)&local, sizeof local) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
    perror("catcher");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  while (time(NULL) < end) {
    struct pollfd wait = {fd, POLLIN, 0};
    struct iovec part = {frame, sizeof frame};
    struct msghdr message;
    struct cmsghdr *c;
    long long at = 0;
    ssize_t got;
    const char *kind = NULL;
    if (poll(&wait, 1, 200) <= 0) continue;
    memset(&message, 0, sizeof message);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    got = recvmsg(fd, &message, 0);
    if (got < 14) continue;
    for (c = CMSG_FIRSTHDR(&message); c != NULL; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        struct timespec t;
        memcpy(&t, CMSG_DATA(c), sizeof t);
        at = (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
      }
    }
    if (frame[12] == 0x08 && frame[13] == 0x42 && IsWake(frame + 14, (size_t)got - 14)) {
      kind = "raw";
    } else if (frame[12] == 0x08 && frame[13] == 0x00 && got >= 14 + 20 + 8) {
      const unsigned char *ip = frame + 14;
      size_t header = (size_t)(ip[0] & 0x0F) * 4;
      const unsigned char *udp = ip + header;
      int port = (udp[2] << 8) | udp[3];
      if (ip[9] == 17 && (port == 7 || port == 9) && (size_t)got >= 14 + header + 8 + 6 &&
          IsWake(udp + 8, (size_t)got - 14 - header - 8)) {
        kind = "udp";
      }
    }
    if (kind != NULL) {
      printf("%s %lld\n", kind, at);
      fflush(stdout);
    }
  }
  return 0;
}
