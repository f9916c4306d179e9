# Whose run a root korvu is, in the tests and the demo: sudo's, pkexec's and doas's callers
# (SUDO_UID, PKEXEC_UID, DOAS_USER) and the kernel's login uid (/proc/self/loginuid), their
# witness. Sourced.

LOGIN_UNSET=4294967295

# Makes the root runs of korvu this shell starts root's own, whoever started it: the callers'
# variables go, and the login uid is cleared where the kernel allows (it only witnesses a
# caller, so one that stays set changes nothing while no caller is named).
login_own_run() {
  unset SUDO_UID SUDO_GID SUDO_USER PKEXEC_UID DOAS_USER
  [ "$(cat /proc/self/loginuid 2> /dev/null || echo "$LOGIN_UNSET")" = "$LOGIN_UNSET" ] && return 0
  { echo "$LOGIN_UNSET" > /proc/self/loginuid; } 2> /dev/null
  return 0
}

# True where root may set a login uid for the runs it starts.
login_settable() { bash -c 'echo 65534 > /proc/self/loginuid' 2> /dev/null; }

