#!/usr/bin/env bash
# README's commands on a brand-new machine: a minbase Debian 12 root made with debootstrap, the
# committed tree cloned into /root/korvu inside it, then scripts/demo, scripts/demo --win32 and
# scripts/check run there as root. The root is kept as a tarball under /var/cache/korvu-fresh
# so that later runs skip debootstrap; the new machine shares only such downloads, nothing
# that a check prepared on this one. Every mount lives in a mount namespace of this script's
# own and is undone on every way out; the root is then removed without crossing a mount.
#   scripts/check --fresh
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=debian_root.sh
. "$repo/tests/fresh/debian_root.sh"

if [ "$(id -u)" != 0 ]; then
  echo "check --fresh: run as root; it makes a Debian root and mounts into it" >&2
  exit 1
fi

commands=("scripts/demo" "scripts/demo --win32" "scripts/check")

work=$(mktemp -d /tmp/korvu-fresh.XXXXXX)
fresh=$work/root
cleanup() { debian_root_remove "$work" || true; }
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir "$fresh"
debian_root_unpack "$(dpkg --print-architecture)" "$fresh"
git clone -q --no-local "$repo" "$fresh/root/korvu"

echo "== a fresh Debian 12 root in $fresh, the project in /root/korvu"
# The mounts and the three commands, inside a mount namespace of their own: whatever happens,
# the mounts end with it.
unshare --mount --propagation private bash "$repo/tests/fresh/inside.sh" "$fresh" "$work" \
  "${commands[@]}"
