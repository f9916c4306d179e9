// The login uid, read from /proc/self/loginuid: a decimal number, 4294967295 when unset.
#include "platform/posix/login_user.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace korvu {

bool LoginUid(uid_t* uid) {
  constexpr unsigned long kUnset = static_cast<uid_t>(-1);
  int fd = open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[16];
  // Reads at most 15 bytes so that text[length] stays inside the buffer; the largest valid uid,
  // ten digits, fits with its newline.
  ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return false;
  text[length] = '\0';
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  // Only digits ending the text or followed by a newline pass: "1000\n" gives 1000, while "12x"
  // and the unset value fail.
  if (end == text || (*end != '\0' && *end != '\n') || value >= kUnset) return false;
  *uid = static_cast<uid_t>(value);
  return true;
}

}  // namespace korvu
