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

# The roots that the check itself makes (autopkgtest's, the ARM one) come from the same cache.
mkdir -p "$fresh$DEBIAN_ROOT_CACHE"
debian_root_mount "$fresh" && mount --bind "$DEBIAN_ROOT_CACHE" "$fresh$DEBIAN_ROOT_CACHE" || exit 1

failed=()
for command in "$@"; do
  log=$work/$(tr -c 'a-z0-9\n' '-' <<< "$command").log
  echo
  echo "== in the fresh root: $command"
  start=$(date +%s)
  chroot "$fresh" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/korvu && $command" < /dev/null > "$log" 2>&1
  status=$?
  took=$(($(date +%s) - start))
  if [ "$status" -eq 0 ]; then
    echo "ok - fresh root: $command ($took s)"
    grep -E '^(=== |== |[a-z0-9 -]+: all checks passed)' "$log" | tail -3 | sed 's/^/    /'
  else
    echo "not ok - fresh root: $command, status $status after $took s; its last lines:"
    tail -40 "$log" | sed 's/^/    /'
    failed+=("$command")
  fi
done

echo
echo "fresh: $(($# - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -ne 0 ]; then
  printf 'fresh root: failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "fresh root: all of README's commands passed"
