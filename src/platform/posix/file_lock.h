// The lock that serialises the rewrites of a file: a plain lock file beside it, waited for in
// the kernel's queue for a bounded time.
#pragma once

#include <string>

#include "platform/posix/path_walk.h"

namespace korvu {

/// How long a save waits for another to let go of the lock before it gives up.
constexpr unsigned kLockSeconds = 10;

/// Opens the lock file name in the folder, making it (mode 0600, which no other user can
/// open) when it is missing, and only ever as a plain file: a FIFO, a device or a link there
/// is never opened. Then waits for the exclusive lock as flock(1) -w does: a blocking flock,
/// first in the kernel's queue, cut short by a timer after the given seconds. Invalid when
/// the file cannot be had or the time ran out.
Descriptor LockFileAt(int folder, const std::string& name, unsigned seconds);

}  // namespace korvu
