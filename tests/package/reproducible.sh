#!/usr/bin/env bash
# Builds the amd64 .deb, the source package and the zip a second time, from another checkout
# of the same tree in another folder, and compares them byte for byte with those that
# scripts/package built here. The other checkout is a git worktree of this tree as it stands
# (the tracked files with their changes; files git does not know yet are not in it).
#   tests/package/reproducible.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
TOPIC=reproducible
. "$root/tests/e2e/checks.sh"

debian_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
version=${debian_version%-*}
work=$(mktemp -d /tmp/korvu-reproducible.XXXXXX)
other=$work/a/folder/of/another/length/korvu
cleanup() {
  git -C "$root" worktree remove --force "$other" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tree=$(git -C "$root" -c user.name=korvu -c user.email=korvu@localhost stash create)
git -C "$root" worktree add -q --detach "$other" "${tree:-HEAD}" || exit 1
if ! (cd "$other" && scripts/package amd64 win32) > "$work/package.log" 2>&1; then
  tail -20 "$work/package.log"
  echo "not ok - reproducible: the second build failed"
  exit 1
fi
for file in "korvu_${debian_version}_amd64.deb" "korvu-$version-win32.zip" \
  "korvu_$debian_version.dsc" "korvu_$version.orig.tar.gz" "korvu_$debian_version.debian.tar.xz"; do
  check "$file: the same bytes from $other" same \
    "$(cmp "$root/build/packages/$file" "$other/build/packages/$file" 2>&1 && echo same)"
done

checks_end
