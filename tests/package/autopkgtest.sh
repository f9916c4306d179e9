#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests) on the amd64 .deb in a minbase Debian 12 root,
# through autopkgtest's chroot server. The root is prepared with all that autopkgtest will
# install in it (with apt, from the mirror); autopkgtest itself then runs in a network
# namespace of its own, so nothing it starts reaches any network, and every mount goes with
# the mount namespace around it. That namespace is the container the test's isolation-container
# restriction asks for, which the chroot server cannot know: the restriction is let through.
#   tests/package/autopkgtest.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../fresh/debian_root.sh
. "$root/tests/fresh/debian_root.sh"
# shellcheck source=depends.sh
. "$here/depends.sh"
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

# The testbed holds all that autopkgtest will install in it, since it runs with no network:
# the tests' Depends from debian/tests/control, with the package standing for what its .deb
# depends on; and what autopkgtest itself needs there for a source tree, apt-ftparchive
# (apt-utils) to serve the .deb and dpkg-source (dpkg-dev) to unpack the tree.
wanted=($(test_depends "$root/debian/tests/control" "$root/debian/control" "$deb") apt-utils dpkg-dev)
mkdir "$testbed"
debian_root_unpack "$(dpkg --print-architecture)" "$testbed" --prepared "${wanted[@]}" ||
  { echo "not ok - autopkgtest: the testbed could not be prepared"; exit 1; }
chroot "$testbed" dpkg-query -W -f '${Package}\n' | sort > "$work/before"

unshare --mount --propagation private bash -c '
  . "$1/tests/fresh/debian_root.sh"
  trap "debian_root_unmount $2" EXIT
  debian_root_mount "$2" &&
    unshare --net autopkgtest --ignore-restrictions=isolation-container \
      --output-dir "$3/out" "$4" "$5" -- chroot "$2"
' run "$root" "$testbed" "$work" "$deb" "$source" > "$work/autopkgtest.log" 2>&1
status=$?
check "the test wake-between-namespaces passes on the installed package" \
  "0|wake-between-namespaces PASS" \
  "$status|$(grep -E '^wake-between-namespaces +[A-Z]+' "$work/autopkgtest.log" | tr -s ' ')"
if [ "$status" -ne 0 ]; then tail -30 "$work/autopkgtest.log" | sed 's/^/    /'; fi
grep -E '^ok: ' "$work/out/wake-between-namespaces-stdout" 2> /dev/null | sed 's/^/    /'
chroot "$testbed" dpkg-query -W -f '${Package}\n' | sort > "$work/after"
check "autopkgtest installed nothing in the testbed but korvu" "korvu" \
  "$(comm -13 "$work/before" "$work/after" | paste -sd ' ')"

checks_end
