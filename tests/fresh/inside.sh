#!/usr/bin/env bash
# The fresh root's mounts and README's commands run in it, one after the other; run by
# tests/fresh/run.sh in a mount namespace of its own.
#   inside.sh ROOT CACHE WORK COMMAND...
set -uo pipefail
fresh=$1 cache=$2 work=$3
shift 3

# What every machine has: /proc, /sys, /dev with /dev/pts, a tmpfs /run; the root mounted on
# itself so that ip netns can make its mounts; the apt archives shared between runs.
mount_all() {
  mount --bind "$fresh" "$fresh" &&
    mount -t proc proc "$fresh/proc" &&
    mount -t sysfs sysfs "$fresh/sys" &&
    mount --bind /dev "$fresh/dev" &&
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$fresh/dev/pts" &&
    mount -t tmpfs -o mode=0755 tmpfs "$fresh/run" &&
    mount --bind "$cache/archives" "$fresh/var/cache/apt/archives"
}

# Ends what still runs in the root (a Wine server, say), then undoes every mount under it,
# deepest first.
unmount_all() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2> /dev/null)" = "$fresh" ] && kill -KILL "$pid" 2> /dev/null
  done
  sleep 0.2
  awk -v root="$fresh" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/self/mounts |
    sort -r | while read -r point; do
      umount "$point" 2> /dev/null || umount -l "$point"
    done
}
trap unmount_all EXIT
trap 'exit 130' INT TERM HUP

mount_all || exit 1
cat > "$fresh/etc/hosts" << 'HOSTS'
127.0.0.1	localhost
::1		localhost ip6-localhost ip6-loopback
ff02::1		ip6-allnodes
ff02::2		ip6-allrouters
HOSTS
cp /etc/resolv.conf "$fresh/etc/resolv.conf"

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
    grep -E '^(ok|not ok) - |checks passed|^=== ' "$log" | tail -3 | sed 's/^/    /'
  else
    echo "not ok - fresh root: $command, status $status after $took s; its last lines:"
    tail -40 "$log" | sed 's/^/    /'
    failed+=("$command")
  fi
done

echo
if [ ${#failed[@]} -ne 0 ]; then
  printf 'fresh root: failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "fresh root: all of README's commands passed"
