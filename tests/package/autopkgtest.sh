#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests) on the amd64 .deb in a minbase Debian 12 root,
# through autopkgtest's chroot server. The root gets the test's dependencies first (with apt,
# from the mirror); autopkgtest itself then runs in a network namespace of its own, so nothing
# it starts reaches any network, and every mount goes with the mount namespace around it.
#   tests/package/autopkgtest.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../fresh/debian_root.sh
. "$root/tests/fresh/debian_root.sh"
TOPIC=autopkgtest
. "$root/tests/e2e/checks.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: autopkgtest in a Debian root needs root"
  exit 0
fi
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
deb=$root/build/packages/korvu_${version}_amd64.deb
source=$root/build/debian/source/korvu-${version%-*}

work=$(mktemp -d /tmp/korvu-autopkgtest.XXXXXX)
chmod 0755 "$work"
testbed=$work/root
cleanup() { debian_root_remove "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# The testbed: a minbase root with what the test depends on (and apt-utils, which autopkgtest
# wants in a chroot), kept in the cache beside the minbase root.
prepared=$DEBIAN_ROOT_CACHE/autopkgtest-$(dpkg --print-architecture).tar
mkdir "$testbed"
if [ -s "$prepared" ]; then
  tar -C "$testbed" -xf "$prepared"
  cp /etc/resolv.conf "$testbed/etc/resolv.conf"
else
  debian_root_unpack "$(dpkg --print-architecture)" "$testbed" || exit 1
  wanted=(apt-utils libcap2-bin iproute2 python3 util-linux)
  unshare --mount --propagation private bash -c '
    . "$1/tests/fresh/debian_root.sh"
    trap "debian_root_unmount $2" EXIT
    debian_root_mount "$2" &&
      chroot "$2" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      chroot "$2" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${@:3}"
  ' prepare "$root" "$testbed" "${wanted[@]}" > "$work/prepare.log" 2>&1 ||
    { tail -20 "$work/prepare.log"; echo "not ok - autopkgtest: the testbed could not be prepared"; exit 1; }
  tar -C "$testbed" -cf "$prepared.part" . && mv "$prepared.part" "$prepared"
fi

unshare --mount --propagation private bash -c '
  . "$1/tests/fresh/debian_root.sh"
  trap "debian_root_unmount $2" EXIT
  debian_root_mount "$2" &&
    unshare --net autopkgtest --output-dir "$3/out" "$4" "$5" -- chroot "$2"
' run "$root" "$testbed" "$work" "$deb" "$source" > "$work/autopkgtest.log" 2>&1
status=$?
check "the test wake-between-namespaces passes on the installed package" \
  "0|wake-between-namespaces PASS" \
  "$status|$(grep -E '^wake-between-namespaces +[A-Z]+' "$work/autopkgtest.log" | tr -s ' ')"
if [ "$status" -ne 0 ]; then tail -30 "$work/autopkgtest.log" | sed 's/^/    /'; fi
grep -E '^ok: ' "$work/out/wake-between-namespaces-stdout" 2> /dev/null | sed 's/^/    /'

checks_end
