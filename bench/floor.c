/* The floor of a wake-up: a bare C program that sends the same 126-byte datagram as korvu -w
   (six bytes FF, the MAC address twenty times) to BROADCAST:7, and nothing else.
     floor BROADCAST MAC      (MAC as 12 hexadecimal digits) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

int main(int argc, char **argv) {
  unsigned char packet[126];
  unsigned int byte;
  int i, on = 1;
  struct sockaddr_in to;
  int fd;
  if (argc != 3 || strlen(argv[2]) != 12) return 2;
  memset(packet, 0xFF, 6);
  for (i = 0; i < 6; ++i) {
    if (sscanf(argv[2] + 2 * i, "%2x", &byte) != 1) return 2;
    packet[6 + i] = (unsigned char)byte;
  }
  for (i = 12; i < 126; ++i) packet[i] = packet[i - 6];
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(7);
  to.sin_addr.s_addr = inet_addr(argv[1]);
  fd = socket(AF_INET, SOCK_DGRAM, 0);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  return sendto(fd, packet, sizeof packet, 0, (struct sockaddr *)&to, sizeof to) == 126 ? 0 : 1;
}
