#!/usr/bin/env bash
# README's commands on a brand-new machine: a minbase Debian 12 root made with debootstrap, the
# committed tree cloned into /root/korvu inside it, then scripts/demo, scripts/demo --win32 and
# scripts/check run there as root. The root is kept as a tarball under /var/cache/korvu-fresh
# so that later runs skip debootstrap. Every mount lives in a mount namespace of this script's
# own and is undone on every way out; the root is then removed without crossing a mount.
#   scripts/check --fresh
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)

if [ "$(id -u)" != 0 ]; then
  echo "check --fresh: run as root; it makes a Debian root and mounts into it" >&2
  exit 1
fi

cache=/var/cache/korvu-fresh
tarball=$cache/bookworm-minbase-$(dpkg --print-architecture).tar
commands=("scripts/demo" "scripts/demo --win32" "scripts/check")

# The Debian mirror of this machine's own apt sources (one-line or deb822 form).
mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null |
    awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }')
  [ -n "$uri" ] || uri=$(cat /etc/apt/sources.list.d/*.sources 2> /dev/null | awk '
      /^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") found = uri }
      /^$/ { if (found) { print found; exit } }
      END { if (found) print found }' | head -1)
  [ -n "$uri" ] || { echo "check --fresh: no bookworm mirror in this machine's apt sources" >&2; return 1; }
  echo "$uri"
}

make_tarball() {
  command -v debootstrap > /dev/null || {
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap > /dev/null
  }
  local uri staging
  uri=$(mirror)
  mkdir -p "$cache"
  staging=$(mktemp -d "$cache/debootstrap.XXXXXX")
  echo "== debootstrap --variant=minbase bookworm from $uri (once; kept in $tarball)"
  if ! debootstrap --variant=minbase bookworm "$staging" "$uri" > "$staging.log" 2>&1; then
    tail -20 "$staging.log" >&2
    rm -rf --one-file-system "$staging" "$staging.log"
    return 1
  fi
  rm -f "$staging/var/cache/apt/archives/"*.deb
  chmod 0755 "$staging"
  tar -C "$staging" -cf "$tarball.part" .
  mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$staging" "$staging.log"
}

[ -s "$tarball" ] || make_tarball

work=$(mktemp -d /tmp/korvu-fresh.XXXXXX)
fresh=$work/root
cleanup() {
  # The mount namespace is gone by now; still, never cross into a mount while removing.
  if grep -q " $fresh[ /]" /proc/self/mounts; then
    echo "check --fresh: mounts left under $fresh; not removing it" >&2
    return
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir "$fresh"
tar -C "$fresh" -xf "$tarball"
chmod 0755 "$fresh"  # a machine's / is open to every user; mktemp made the staging folder 0700
git clone -q --no-local "$repo" "$fresh/root/korvu"
# The apt archives of earlier runs, so that a run downloads each package once.
mkdir -p "$cache/archives/partial"

echo "== a fresh Debian 12 root in $fresh, the project in /root/korvu"
# The mounts and the three commands, inside a mount namespace of their own: whatever happens,
# the mounts end with it.
unshare --mount --propagation private bash "$repo/tests/fresh/inside.sh" "$fresh" "$cache" "$work" \
  "${commands[@]}"
