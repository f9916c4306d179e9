#!/usr/bin/env bash
# Installs the .deb of a foreign architecture where such a user would: in a minbase Debian 12
# root of that architecture (made with debootstrap --foreign, its programs run through qemu's
# handler), with apt, which brings what it depends on from the mirror; then runs korvu there.
#   tests/package/foreign_root.sh arm64
set -uo pipefail
arch=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../fresh/debian_root.sh
. "$root/tests/fresh/debian_root.sh"
TOPIC="$arch root"
. "$root/tests/e2e/checks.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: a Debian root needs root"
  exit 0
fi
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
deb=korvu_${version}_$arch.deb

work=$(mktemp -d /tmp/korvu-$arch-root.XXXXXX)
chmod 0755 "$work"
machine=$work/root
cleanup() { debian_root_remove "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

"$root/scripts/qemu-setup"
mkdir "$machine"
debian_root_unpack "$arch" "$machine" || { echo "not ok - $TOPIC: no $arch root"; exit 1; }
cp "$root/build/packages/$deb" "$machine/tmp/"

unshare --mount --propagation private bash -c '
  machine=$2 deb=$3 log=$4/apt.log
  . "$1/tests/fresh/debian_root.sh"
  trap "debian_root_unmount $machine" EXIT
  debian_root_mount "$machine" || exit 1
  in_root() { chroot "$machine" env DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
  in_root apt-get update -qq > /dev/null &&
    in_root apt-get install -y -qq --no-install-recommends "/tmp/$deb" > "$log" 2>&1 ||
    { tail -20 "$log"; exit 1; }
  echo "architecture $(in_root dpkg --print-architecture)"
  echo "installed $(in_root dpkg-query -W -f="\${db:Status-Abbrev}\${Version}" korvu | tr -s " ")"
  echo "capability $(in_root getcap /usr/bin/korvu)"
  in_root korvu -? | head -1
' foreign "$root" "$machine" "$deb" "$work" > "$work/out" 2>&1
status=$?
check "apt installs $deb in an $arch Debian 12 root, and korvu -? runs there" "0
architecture $arch
installed ii $version
capability /usr/bin/korvu cap_net_raw=p
-l <ip address>|<computer name> : lookup ip address or computer name" "$status
$(cat "$work/out")"

checks_end
