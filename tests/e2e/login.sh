# The kernel's login uid (/proc/self/loginuid) in the tests and the demo: it says whose run a
# root korvu is. Root's own run needs it unset; a run on behalf of a user who logged in has it
# set to that user. Root may write its own while the kernel allows it (no loginuid_immutable),
# and every child inherits it. Sourced.

LOGIN_UNSET=4294967295

# Makes this shell's login uid unset, so that the root runs of korvu it starts are root's own,
# whatever session started it; false, with a line saying so, where the kernel refuses.
login_own_run() {
  [ "$(cat /proc/self/loginuid 2> /dev/null || echo "$LOGIN_UNSET")" = "$LOGIN_UNSET" ] && return 0
  { echo "$LOGIN_UNSET" > /proc/self/loginuid; } 2> /dev/null && return 0
  echo "note: the login uid $(cat /proc/self/loginuid) cannot be cleared here: root's korvu acts as that user"
  return 1
}

# True where root may set a login uid for the runs it starts.
login_settable() { bash -c 'echo 65534 > /proc/self/loginuid' 2> /dev/null; }

# Runs a command with the login uid set to UID, as if that user had logged in: as_login UID
# COMMAND...
as_login() {
  bash -c 'echo "$0" > /proc/self/loginuid && exec "$@"' "$@"
}
