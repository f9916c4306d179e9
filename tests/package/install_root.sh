#!/usr/bin/env bash
# The amd64 .deb installed where a user would install it, in a minbase Debian 12 root of its
# own (never on this machine): an earlier build of the same tree first, then this one over it,
# then this one again; each leaves the capability on the program, since dpkg unpacks a new
# file without it. Then the manual page, the usage and an ordinary user's lookup and save
# through the capability, between network namespaces of the test's own; last, apt removes the
# package as README says, and the user's records stay. apt works there without a network.
#   tests/package/install_root.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../fresh/debian_root.sh
. "$root/tests/fresh/debian_root.sh"
# shellcheck source=depends.sh
. "$here/depends.sh"
TOPIC="installed package"
. "$root/tests/e2e/checks.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: a Debian root needs root"
  exit 0
fi
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
upstream=${version%-*}
deb=$root/build/packages/korvu_${version}_amd64.deb
earlier_version=$version~earlier

work=$(mktemp -d /tmp/korvu-install-root.XXXXXX)
chmod 0755 "$work"
machine=$work/root
cleanup() { debian_root_remove "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# The earlier build: the same source tree, its changelog's version made lower.
earlier=$root/build/debian/earlier
rm -rf "$earlier"
mkdir -p "$earlier"
cp -a "$root/build/debian/source/korvu-$upstream" "$earlier/"
sed -i "1s/($version)/($earlier_version)/" "$earlier/korvu-$upstream/debian/changelog"
(cd "$earlier/korvu-$upstream" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b) \
  > "$earlier.log" 2>&1 || { tail -20 "$earlier.log"; echo "not ok - $TOPIC: the earlier build failed"; exit 1; }

mkdir "$machine"
debian_root_unpack amd64 "$machine" --prepared $(deb_depends "$deb") man-db ||
  { echo "not ok - $TOPIC: no root"; exit 1; }
cp "$earlier/korvu_${earlier_version}_amd64.deb" "$deb" "$machine/tmp/"

unshare --mount --net --propagation private bash -c '
  root=$1 machine=$2 log=$3/apt.log
  . "$root/tests/fresh/debian_root.sh"
  . "$root/tests/e2e/netns.sh"
  trap "netns_delete; debian_root_unmount $machine" EXIT
  debian_root_mount "$machine" || exit 1
  in_root() { chroot "$machine" env -i DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
  installed() {
    in_root apt-get install -y -qq --no-install-recommends "$@" >> "$log" 2>&1 || tail -5 "$log"
    echo "$(in_root dpkg-query -W -f="\${db:Status-Abbrev}\${Version}" korvu | tr -s " ") $(in_root getcap /usr/bin/korvu)"
  }
  echo "earlier: $(installed "/tmp/$4")"
  echo "upgrade: $(installed "/tmp/$5")"
  echo "reinstall: $(installed --reinstall "/tmp/$5")"
  echo "manual: $(in_root man -w korvu)"
  netns_create installed
  ip netns exec "$WAKER" chroot "$machine" korvu -? > "$3/usage"
  echo "usage: $(head -1 "$3/usage")|$(tail -1 "$3/usage")"
  # Ping sockets stay refused in the namespace: only the capability lets a user look up.
  install -d -o 65534 -g 65534 "$machine/tmp/user"
  echo "lookup: $(ip netns exec "$WAKER" chroot "$machine" setpriv --reuid=65534 --regid=65534 \
    --clear-groups env -i HOME=/tmp/user korvu -l "$WAKEE_IP" -s pc)"
  echo "wakee: $WAKEE_IP $(tr -d : <<< "$WAKEE_MAC")"
  # Removed as README says: the program goes, the user'"'"'s records stay.
  in_root apt-get remove -y -qq korvu >> "$log" 2>&1 || tail -5 "$log"
  echo "removed: $(in_root dpkg-query -W -f="\${db:Status-Abbrev}" korvu 2>&1 | head -1)|$(
    ls "$machine/usr/bin/korvu" 2>&1 | sed "s/.*: //")|$(ls "$machine/tmp/user/.config/korvu" | paste -sd " ")"
' installed "$root" "$machine" "$work" "korvu_${earlier_version}_amd64.deb" "$(basename "$deb")" \
  > "$work/out" 2>&1
status=$?
field() { sed -n "s/^$1: //p" "$work/out"; }
for step in earlier upgrade reinstall; do
  expected=$version
  [ $step = earlier ] && expected=$earlier_version
  check "$step: apt installs $expected, and the program has the capability, permitted only" \
    "ii $expected /usr/bin/korvu cap_net_raw=p" "$(field $step)"
done
check "man finds the page" /usr/share/man/man1/korvu.1.gz "$(field manual)"
check "korvu -? prints the usage" "-l <ip address>|<computer name> : lookup ip address or computer name|or use the icon on the desktop if you used the option -i." \
  "$(field usage)"
read -r wakee_ip wakee_mac <<< "$(field wakee)"
check "an ordinary user looks up through the capability, and saves" \
  "MAC Address for $wakee_ip : $wakee_mac" "$(field lookup)"
check "apt remove: the program is gone, the user's record file and its lock stay" \
  "dpkg-query: no packages found matching korvu|No such file or directory|korvu.ini korvu.ini.lock" \
  "$(field removed)"
if [ "$status" -ne 0 ]; then tail -20 "$work/out" | sed 's/^/    /'; fi

checks_end
