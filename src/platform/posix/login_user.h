// The login uid the kernel recorded (/proc/self/loginuid): a witness to whose run it is, never
// the answer, since a process whose login uid is unset may write it once, to any value.
#pragma once

#include <sys/types.h>

namespace korvu {

/// True, with *uid set (0 included), when the login uid is set. False when it is unset
/// (services, containers, and any uid that does not map into korvu's user namespace, which the
/// kernel shows unset) or cannot be read.
bool LoginUid(uid_t* uid);

}  // namespace korvu
