// Whose run it is: the user the kernel recorded at login (/proc/self/loginuid), kept through
// sudo, su and pkexec, whatever the environment says.
#pragma once

#include <sys/types.h>

namespace korvu {

/// True, with *uid set, when a user other than root logged in: a root run is then that
/// user's. False when the login uid is root's, unset (services, containers), does not map
/// into korvu's user namespace (the kernel then shows it unset), or cannot be read.
bool LoginUser(uid_t* uid);

}  // namespace korvu
