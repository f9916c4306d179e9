#!/usr/bin/env bash
# The launcher's trust, as GNOME's and XFCE's desktops read it: after a user's own korvu -i,
# GVFS's metadata service on the user's session bus holds metadata::trusted = true and
# metadata::xfce-exe-checksum = the launcher's SHA-256, read back with gio; root acting for
# the user sets nothing in the user's session. The session is a private one, in a waker
# namespace of the test's own.
#   tests/e2e/launcher_trust.sh build/native/korvu build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
TOPIC="launcher trust"
. "$here/checks.sh"
# shellcheck source=login.sh
. "$here/login.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: the end-to-end tests need root to make network namespaces"
  exit 0
fi
# Root's korvu runs here are root's own, whoever logged in.
login_own_run || { echo "skipped: root's own run cannot be had here"; exit 0; }

# shellcheck source=session.sh
. "$here/session.sh"

session_test_start trust "$root" "$program" ||
  { echo "not ok - $TOPIC: the session did not start"; exit 1; }
work=$WORK home=$SESSION_HOME

launcher="$home/Desktop/Wake up pc.desktop"
keys() { as_user gio info -a 'metadata::*' "$1" 2> /dev/null | sed -nE 's/^ +(metadata::[a-z-]+): /\1=/p' | sort | paste -sd ' '; }
out=$(as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s pc -i)
check "a user's korvu -i: the launcher is trusted, its checksum that of its bytes" \
  "metadata::trusted=true metadata::xfce-exe-checksum=$(sha256sum < "$launcher" | cut -d' ' -f1)" \
  "$(keys "$launcher")"
# Saved again by a copy in another folder: the launcher's bytes change, and so must the key.
before=$(sha256sum < "$launcher")
out=$(as_user timeout 20 "$work/moved/korvu" -l "$WAKEE_IP" -s pc -i)
[ "$(sha256sum < "$launcher")" != "$before" ] || echo "the launcher did not change"
check "saved again from another folder: the checksum follows the rewritten launcher" \
  "metadata::trusted=true metadata::xfce-exe-checksum=$(sha256sum < "$launcher" | cut -d' ' -f1)" \
  "$(keys "$launcher")"

as_root timeout 20 "$work/korvu" -l "$WAKEE_IP" -s other -i > /dev/null
other="$home/Desktop/Wake up other.desktop"
check "root acting for the user: the launcher is written, nothing set in the user's session" \
  "65534|" "$(stat -c %u "$other")|$(keys "$other")"

checks_end
