#!/usr/bin/env bash
# The launcher's trust, as GNOME's and XFCE's desktops read it: after a user's own korvu -i,
# GVFS's metadata service on the user's session bus holds metadata::trusted = true and
# metadata::xfce-exe-checksum = the launcher's SHA-256, read back with gio, but only where
# nobody else can change the launcher; root sets nothing in a session. A stand-in for gio
# shows who runs it, with what, and that a hung one is killed. The session is a private one,
# in a waker namespace of the test's own.
#   tests/e2e/launcher_trust.sh build/native/korvu build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
TOPIC="launcher trust"
. "$here/checks.sh"

e2e_start

# shellcheck source=session.sh
. "$here/session.sh"

session_test_start trust "$root" "$program" ||
  { echo "not ok - $TOPIC: the session did not start"; exit 1; }
work=$WORK home=$SESSION_HOME
found() { printf 'MAC Address for %s : %s' "$WAKEE_IP" "$(tr -d : <<< "$WAKEE_MAC")"; }

launcher="$home/Desktop/Wake up pc.desktop"
keys() { as_user gio info -a 'metadata::*' "$1" 2> /dev/null | sed -nE 's/^ +(metadata::[a-z-]+): /\1=/p' | sort | paste -sd ' '; }
trusted() { printf 'metadata::trusted=true metadata::xfce-exe-checksum=%s' "$(sha256sum < "$1" | cut -d' ' -f1)"; }
out=$(as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s pc -i)
check "a user's korvu -i: the launcher is trusted, its checksum that of its bytes" \
  "$(trusted "$launcher")" "$(keys "$launcher")"
# Saved again by a copy in another folder: the launcher's bytes change, and so must the key.
before=$(sha256sum < "$launcher")
out=$(as_user timeout 20 "$work/moved/korvu" -l "$WAKEE_IP" -s pc -i)
check "saved again from another folder: the launcher changed, and its checksum with it" \
  "changed|$(trusted "$launcher")" \
  "$([ "$(sha256sum < "$launcher")" != "$before" ] && echo changed)|$(keys "$launcher")"

# GVFS keeps the keys by path: trusted only where nobody but the user can put another file
# there. And a umask that lets the group write gives the launcher no such bit.
as_user chmod 0775 "$home/Desktop"
out=$(as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s shared -i)
shared="$home/Desktop/Wake up shared.desktop"
check "a desktop folder that the group may write: the launcher is written, not trusted" \
  "755|" "$(stat -c %a "$shared")|$(keys "$shared")"
# A sticky desktop folder of the user's may be group-writable: no one else can replace the
# user's file there.
as_user chmod 1775 "$home/Desktop"
out=$(as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s sticky -i)
sticky="$home/Desktop/Wake up sticky.desktop"
check "a sticky desktop folder that the group may write: the launcher is trusted" \
  "$(trusted "$sticky")" "$(keys "$sticky")"
as_user chmod 0755 "$home/Desktop"
# Nor where a folder above the desktop is one the group may change: another member could swap
# in a desktop of their own.
mode=$(stat -c %a "$home")
as_user chmod 2775 "$home"
out=$(as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s team -i)
team="$home/Desktop/Wake up team.desktop"
check "a home that the group may write above a 0755 desktop: the launcher is written, not trusted" \
  "755|" "$(stat -c %a "$team")|$(keys "$team")"
as_user chmod "$mode" "$home"
out=$(as_user sh -c 'umask 002 && exec timeout 20 "$0" -l "$1" -s loose -i' "$work/korvu" "$WAKEE_IP")
loose="$home/Desktop/Wake up loose.desktop"
check "umask 002: the launcher is 0755, and trusted" "755|$(trusted "$loose")" \
  "$(stat -c %a "$loose")|$(keys "$loose")"

# A stand-in for gio, bound over /usr/bin/gio in a mount namespace of the run's own: one line
# per call (its uid, whether descriptor 9, which korvu was started with, reached it, and the
# key), and a hang when HANG is there.
cat > "$work/gio" << 'SH'
#!/bin/sh
if [ -e /proc/self/fd/9 ]; then fd9=fd9-open; else fd9=fd9-closed; fi
printf '%s %s %s\n' "$(id -u)" "$fd9" "$5" >> "$KORVU_TEST_WORK/gio.log"
[ -e "$KORVU_TEST_WORK/HANG" ] && exec sleep 60
exit 0
SH
sed -i "s|\$KORVU_TEST_WORK|$work|g" "$work/gio"
chmod 0755 "$work/gio"
# korvu -i with the stand-in: as the user, or as root in a home and desktop of root's own,
# with the session's bus; prints what korvu printed, its status, and the stand-in's log.
with_stand_in() {
  local who=$1 name=$2 user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  [ "$who" = root ] && user=(env HOME="$work/roothome")
  : > "$work/gio.log"
  chmod 0666 "$work/gio.log"
  nsenter --target "$SESSION_INIT" --pid --net unshare --mount sh -c \
    'mount --bind "$0" /usr/bin/gio && exec "$@"' "$work/gio" \
    "${SESSION_ENV[@]}" "${user[@]}" timeout 20 "$work/korvu" -l "$WAKEE_IP" -s "$name" -i 9< "$work/gio"
  printf 'status %s\n%s' "$?" "$(cat "$work/gio.log")"
}
check "the user's run: gio twice, as the user, given no descriptor of korvu's" "$(found)
status 0
65534 fd9-closed metadata::trusted
65534 fd9-closed metadata::xfce-exe-checksum" "$(with_stand_in user standin)"
mkdir -p "$work/roothome/Desktop"
check "root's own run in its own desktop, with a session bus: gio is never run" "$(found)
status 0" "$(with_stand_in root standin)"
touch "$work/HANG"
check "a gio that hangs: killed when the time for both calls is up, the second never logged" \
  "$(found)
status 0
65534 fd9-closed metadata::trusted" "$(with_stand_in user hung)"
rm "$work/HANG"

as_root timeout 20 "$work/korvu" -l "$WAKEE_IP" -s other -i > /dev/null
other="$home/Desktop/Wake up other.desktop"
check "root acting for the user: the launcher is written, nothing set in the user's session" \
  "65534|" "$(stat -c %u "$other")|$(keys "$other")"

checks_end
