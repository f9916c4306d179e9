#!/usr/bin/env bash
# piuparts on the amd64 .deb, as Debian's QA runs it, from a minbase Debian 12 root that holds
# what the package depends on, with no network: install and purge; then install, remove and
# install again. Each must leave nothing behind (files, diversions, processes).
#   tests/package/piuparts.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../fresh/debian_root.sh
. "$root/tests/fresh/debian_root.sh"
# shellcheck source=depends.sh
. "$here/depends.sh"
TOPIC=piuparts
. "$root/tests/e2e/checks.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: piuparts needs root"
  exit 0
fi
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
deb=$root/build/packages/korvu_${version}_amd64.deb

work=$(mktemp -d /tmp/korvu-piuparts.XXXXXX)
chmod 0755 "$work"
cleanup() { debian_root_remove "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# The root piuparts starts from; with its sources emptied, apt needs no mirror in it.
mkdir "$work/root"
debian_root_unpack amd64 "$work/root" --prepared $(deb_depends "$deb") ||
  { echo "not ok - $TOPIC: no root"; exit 1; }
: > "$work/root/etc/apt/sources.list"
rm -f "$work/root/etc/apt/sources.list.d/"*

for test in "install, purge" "install, remove, install, purge"; do
  options=()
  [ "$test" = "install, purge" ] || options=(--install-remove-install)
  log=$work/$(tr -c 'a-z\n' '-' <<< "$test").log
  unshare --mount --net --propagation private \
    piuparts --existing-chroot "$work/root" --keep-sources-list --no-upgrade-test \
    --distribution bookworm --tmpdir "$work" "${options[@]}" "$deb" > "$log" 2>&1
  status=$?
  check "$test: nothing left behind" "0|PASS: All tests." \
    "$status|$(grep -o 'PASS: All tests.' "$log" | tail -1)"
  if [ "$status" -ne 0 ]; then grep -E 'ERROR|FAIL' "$log" | head -20 | sed 's/^/    /'; fi
done

checks_end
