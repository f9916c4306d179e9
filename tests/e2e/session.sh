# A user's desktop session for the end-to-end tests: a private session bus with GVFS's
# metadata service, run as nobody in the waker's namespace and in a process namespace of its
# own, so that everything the session starts (the bus, the services it activates, a display,
# a desktop) ends with it. GVFS's daemons and its GIO module are Debian's, unpacked into the
# test's folder rather than installed (their libraries are installed): installing gvfs would
# bring udisks2 and udev onto the machine. Sourced after netns.sh.

# Starts the session in WORK (a folder the user may enter) with its home in WORK/home; ROOT
# is the checkout. Sets SESSION_HOME and SESSION_ENV; as_user and as_root then run a command
# in the session, as the user or as root with the user's environment.
session_start() {
  local root=$1 work=$2 debs gvfs libraries
  # GVFS's packages, downloaded once per version into build/gvfs, and unpacked where the
  # user may run them (the checkout may lie where only root can enter, such as /root).
  debs=$root/build/gvfs/$(apt-cache policy gvfs | sed -n 's/ *Candidate: //p')
  if ! ls "$debs"/gvfs-daemons_*.deb > /dev/null 2>&1; then
    rm -rf "$debs" && mkdir -p "$debs"
    (cd "$debs" && apt-get download -q gvfs gvfs-daemons > /dev/null 2>&1) ||
      { echo "GVFS could not be downloaded"; return 1; }
  fi
  gvfs=$work/gvfs
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$gvfs"; done
  libraries=$gvfs/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  mkdir "$work/services" "$work/run"
  printf '[D-BUS Service]\nName=org.gtk.vfs.Daemon\nExec=%s/usr/libexec/gvfsd --no-fuse\n' "$gvfs" \
    > "$work/services/org.gtk.vfs.Daemon.service"
  printf '[D-BUS Service]\nName=org.gtk.vfs.Metadata\nExec=%s/usr/libexec/gvfsd-metadata\n' "$gvfs" \
    > "$work/services/org.gtk.vfs.Metadata.service"
  cat > "$work/bus.conf" << CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/run/bus</listen>
  <servicedir>$work/services</servicedir>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
  SESSION_HOME=$work/home
  mkdir -p "$SESSION_HOME/Desktop"
  chown -R 65534:65534 "$SESSION_HOME" "$work/run"
  SESSION_ENV=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$SESSION_HOME" LANG=C.UTF-8
    XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bus"
    GIO_EXTRA_MODULES="$libraries/gio/modules" NO_AT_BRIDGE=1)

  # The process namespace's first process holds it; killing its parent ends them all.
  ip netns exec "$WAKER" unshare --pid --fork --kill-child sleep infinity &
  SESSION_HOLDER=$!
  for _ in $(seq 100); do
    SESSION_INIT=$(pgrep -P "$SESSION_HOLDER") && break
    sleep 0.05
  done
  as_user dbus-daemon --nofork --config-file="$work/bus.conf" > "$work/bus.log" 2>&1 &
  for _ in $(seq 100); do [ -S "$work/run/bus" ] && return 0; sleep 0.05; done
  echo "the session bus did not start"
  return 1
}

as_user() {
  nsenter --target "$SESSION_INIT" --pid --net \
    setpriv --reuid=65534 --regid=65534 --clear-groups "${SESSION_ENV[@]}" "$@"
}

as_root() { nsenter --target "$SESSION_INIT" --pid --net "${SESSION_ENV[@]}" "$@"; }

session_stop() {
  [ -n "${SESSION_HOLDER:-}" ] && kill -KILL "$SESSION_HOLDER" 2> /dev/null
  wait "$SESSION_HOLDER" 2> /dev/null
  return 0
}

# The common start of a test in a user's session: a folder the user may enter (WORK), removed
# at the end with the session and the namespaces; the waker and the wakee; the session; korvu
# copied where the user may run it, as WORK/korvu and as WORK/moved/korvu (a copy in another
# folder, whose launcher differs); ping sockets allowed in the waker's namespace.
session_test_start() {
  local tag=$1 root=$2 program=$3
  WORK=$(mktemp -d "/tmp/korvu-$tag.XXXXXX")
  chmod 0755 "$WORK"
  trap session_test_end EXIT
  trap 'exit 130' INT TERM
  netns_create "$tag"
  session_start "$root" "$WORK" || return 1
  install -m 0755 "$program" "$WORK/korvu"
  install -d -m 0755 "$WORK/moved"
  cp -p "$WORK/korvu" "$WORK/moved/korvu"
  ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
}

session_test_end() {
  session_stop
  netns_delete
  rm -rf "$WORK"
}
