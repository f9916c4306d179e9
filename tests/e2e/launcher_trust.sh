#!/usr/bin/env bash
# The launcher's trust, as GNOME's and XFCE's desktops read it: after a user's own korvu -i,
# GVFS's metadata service on the user's session bus holds metadata::trusted = true and
# metadata::xfce-exe-checksum = the launcher's SHA-256, read back with gio; root acting for
# the user sets nothing in the user's session. The bus is a private one, in a waker namespace
# of the test's own. GVFS's daemons and its GIO module are Debian's, unpacked into the build
# folder rather than installed (their libraries are installed): installing gvfs would bring
# udisks2 and udev onto the machine.
#   tests/e2e/launcher_trust.sh build/native/korvu build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
TOPIC="launcher trust"
. "$here/checks.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: the end-to-end tests need root to make network namespaces"
  exit 0
fi

work=$(mktemp -d /tmp/korvu-trust.XXXXXX)
chmod 0755 "$work"
BUS=""
cleanup() {
  if [ -n "$BUS" ]; then
    for child in $(pgrep -P "$BUS"); do kill "$child" 2> /dev/null; done
    kill "$BUS" 2> /dev/null
  fi
  netns_delete
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# GVFS's packages, downloaded once per version into build/gvfs, and unpacked where the user
# may run them (the checkout may lie where only root can enter, such as /root).
debs=$root/build/gvfs/$(apt-cache policy gvfs | sed -n 's/ *Candidate: //p')
if ! ls "$debs"/gvfs-daemons_*.deb > /dev/null 2>&1; then
  rm -rf "$debs" && mkdir -p "$debs"
  (cd "$debs" && apt-get download -q gvfs gvfs-daemons > /dev/null 2>&1) ||
    { echo "not ok - $TOPIC: GVFS could not be downloaded"; exit 1; }
fi
gvfs=$work/gvfs
for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$gvfs"; done
libraries=$gvfs/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
mkdir "$work/services"
printf '[D-BUS Service]\nName=org.gtk.vfs.Daemon\nExec=%s/usr/libexec/gvfsd --no-fuse\n' "$gvfs" \
  > "$work/services/org.gtk.vfs.Daemon.service"
printf '[D-BUS Service]\nName=org.gtk.vfs.Metadata\nExec=%s/usr/libexec/gvfsd-metadata\n' "$gvfs" \
  > "$work/services/org.gtk.vfs.Metadata.service"
cat > "$work/bus.conf" << CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/run/bus</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF

netns_create trust
home=$work/home
mkdir -p "$home/Desktop" "$work/run"
chown -R 65534:65534 "$home" "$work/run"
session=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DESKTOP_DIR HOME="$home"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bus" GIO_EXTRA_MODULES="$libraries/gio/modules")
as_user() { ip netns exec "$WAKER" setpriv --reuid=65534 --regid=65534 --clear-groups "${session[@]}" "$@"; }

as_user dbus-daemon --nofork --config-file="$work/bus.conf" > "$work/bus.log" 2>&1 &
BUS=$!
for _ in $(seq 100); do [ -S "$work/run/bus" ] && break; sleep 0.05; done
# korvu runs as the user from a copy that the user may read.
cp "$program" "$work/korvu"
chmod 0755 "$work/korvu"
ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"

launcher="$home/Desktop/Wake up pc.desktop"
keys() { as_user gio info -a 'metadata::*' "$1" 2> /dev/null | sed -nE 's/^ +(metadata::[a-z-]+): /\1=/p' | sort | paste -sd ' '; }
out=$(as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s pc -i)
check "a user's korvu -i: the launcher is trusted, its checksum that of its bytes" \
  "metadata::trusted=true metadata::xfce-exe-checksum=$(sha256sum < "$launcher" | cut -d' ' -f1)" \
  "$(keys "$launcher")"
# Saved again by a copy in another folder: the launcher's bytes change, and so must the key.
mkdir -m 0755 "$work/moved"
cp -p "$work/korvu" "$work/moved/korvu"
before=$(sha256sum < "$launcher")
out=$(as_user timeout 20 "$work/moved/korvu" -l "$WAKEE_IP" -s pc -i)
[ "$(sha256sum < "$launcher")" != "$before" ] || echo "the launcher did not change"
check "saved again from another folder: the checksum follows the rewritten launcher" \
  "metadata::trusted=true metadata::xfce-exe-checksum=$(sha256sum < "$launcher" | cut -d' ' -f1)" \
  "$(keys "$launcher")"

ip netns exec "$WAKER" "${session[@]}" timeout 20 "$work/korvu" -l "$WAKEE_IP" -s other -i > /dev/null
other="$home/Desktop/Wake up other.desktop"
check "root acting for the user: the launcher is written, nothing set in the user's session" \
  "65534|" "$(stat -c %u "$other")|$(keys "$other")"

checks_end
