// The capability sets of the process, read and written with capget and capset.
#include "platform/posix/capabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvu {

namespace {

// Pid 0 in the header names the calling thread, and the data array holds one word per 32
// capabilities, so CAP_NET_RAW lies in data[0].
struct Sets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool Read(Sets* sets) { return syscall(SYS_capget, &sets->header, sets->data) == 0; }

bool Write(Sets* sets) { return syscall(SYS_capset, &sets->header, sets->data) == 0; }

bool IsRoot() { return getuid() == 0 || geteuid() == 0; }

constexpr unsigned kNetRawBit = 1u << CAP_NET_RAW;  // CAP_NET_RAW is 13: the first word

}  // namespace

// Only the effective set is cleared, so the permitted set still lets RaiseNetRaw bring CAP_NET_RAW
// back later.
void LowerCapabilities() {
  Sets sets;
  if (IsRoot() || !Read(&sets)) return;
  for (auto& word : sets.data) word.effective = 0;
  Write(&sets);
}

bool RaiseNetRaw() {
  Sets sets;
  if (!Read(&sets)) return false;
  // Already effective: returns true without calling capset.
  if ((sets.data[0].effective & kNetRawBit) != 0) return true;
  // A capability outside the permitted set cannot be raised, so capset is not tried.
  if ((sets.data[0].permitted & kNetRawBit) == 0) return false;
  sets.data[0].effective |= kNetRawBit;
  return Write(&sets);
}

void DropCapabilities() {
  Sets sets;
  if (IsRoot() || !Read(&sets)) return;
  for (const auto& word : sets.data) {
    if (word.permitted != 0 || word.effective != 0 || word.inheritable != 0) {
      // All words of none are zero, so capset clears every set, and it runs only when some set is
      // non-zero.
      Sets none;
      Write(&none);
      return;
    }
  }
}

}  // namespace korvu
