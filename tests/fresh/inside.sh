#!/usr/bin/env bash
# The fresh root's mounts and README's commands run in it, one after the other; run by
# tests/fresh/run.sh in a mount namespace of its own.
#   inside.sh ROOT WORK COMMAND...
set -uo pipefail
fresh=$1 work=$2
shift 2
# shellcheck source=debian_root.sh
. "$(dirname "$0")/debian_root.sh"

trap 'debian_root_unmount "$fresh"' EXIT
trap 'exit 130' INT TERM HUP

# The new machine shares this one's downloads (Debian's .debs, the plain debootstrap roots)
# and nothing that the checks prepared here: the roots it prepares, it prepares itself.
mkdir -p "$DEBIAN_DOWNLOADS" "$fresh$DEBIAN_DOWNLOADS"
debian_root_mount "$fresh" && mount --bind "$DEBIAN_DOWNLOADS" "$fresh$DEBIAN_DOWNLOADS" || exit 1

failed=()
for command in "$@"; do
  log=$work/$(tr -c 'a-z0-9\n' '-' <<< "$command").log
  echo
  echo "== in the fresh root: $command"
  start=$(date +%s)
  # The root is made the root of mount and process namespaces of the command's own
  # (pivot_root, not chroot), with this machine's tree unmounted from it: as on a machine of
  # its own, where a user may make user namespaces, which the kernel refuses to a chrooted
  # process. Whatever the command leaves running (a Wine server) ends with it.
  unshare --mount --pid --fork --kill-child --propagation private bash -c '
    cd "$1" && mkdir -p .old-root && pivot_root . .old-root && cd / &&
      umount -l /.old-root && rmdir /.old-root && mount -t proc proc /proc && exec "${@:2}"
  ' enter "$fresh" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/korvu && $command" < /dev/null > "$log" 2>&1
  status=$?
  took=$(($(date +%s) - start))
  if [ "$status" -eq 0 ]; then
    echo "ok - fresh root: $command ($took s)"
    grep -E '^(=== |== |check took |[0-9]+ passed, [0-9]+ failed$)' "$log" | tail -3 | sed 's/^/    /'
    grep -E '^skipped' "$log" | sed 's/^/    /'
  else
    echo "not ok - fresh root: $command, status $status after $took s; what failed, then its last lines:"
    grep -A6 '^not ok' "$log" | head -60 | sed 's/^/    /'
    echo "    ..."
    tail -40 "$log" | sed 's/^/    /'
    failed+=("$command")
  fi
done

echo
for command in "${failed[@]}"; do echo "fresh root: failed: $command"; done
echo "fresh: $(($# - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
