// The Linux tests run as root's own run: a test binary that root starts through sudo (sudo
// ctest) would otherwise be its caller's run, and act as that user in every folder of root's it
// makes. sudo's, pkexec's and doas's variables go, and the login uid, their witness, is cleared
// for the test process and set back when it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvu {
namespace {

constexpr char kLoginUid[] = "/proc/self/loginuid";
constexpr char kUnset[] = "4294967295";

std::string ReadLoginUid() {
  char text[16] = "";
  int fd = open(kLoginUid, O_RDONLY | O_CLOEXEC);
  ssize_t length = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
  if (fd >= 0) close(fd);
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : kUnset;
}

bool WriteLoginUid(const std::string& value) {
  int fd = open(kLoginUid, O_WRONLY | O_CLOEXEC);
  bool written = fd >= 0 && write(fd, value.data(), value.size()) > 0;
  if (fd >= 0) close(fd);
  return written;
}

class OwnRunEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"SUDO_UID", "SUDO_GID", "SUDO_USER", "PKEXEC_UID", "DOAS_USER"})
      unsetenv(name);
    before_ = ReadLoginUid();
    if (geteuid() != 0 || before_ == kUnset) return;
    if (!WriteLoginUid(kUnset))
      std::fprintf(stderr, "note: the login uid %s could not be cleared; root acts as that user\n",
                   before_.c_str());
  }
  void TearDown() override {
    if (ReadLoginUid() != before_) WriteLoginUid(before_);
  }

 private:
  std::string before_;
};

const testing::Environment* const kOwnRun =
    testing::AddGlobalTestEnvironment(new OwnRunEnvironment);

}  // namespace
}  // namespace korvu
