# Minbase Debian 12 roots for the tests that need a machine of their own: made once with
# debootstrap (a foreign architecture's second stage under qemu), and roots prepared from them
# with packages installed; mounted and unmounted as a machine has them. Sourced.

DEBIAN_ROOT_CACHE=/var/cache/korvu-fresh
# Pure downloads, the same on every machine: Debian's .debs (archives/) and the plain
# debootstrap roots. A fresh machine may share these.
DEBIAN_DOWNLOADS=$DEBIAN_ROOT_CACHE/downloads
# Roots that the checks prepared, each named after what made it (see debian_root_prepared).
# These stay on the machine that made them.
DEBIAN_PREPARED=$DEBIAN_ROOT_CACHE/prepared
DEBIAN_ROOT_SCRIPT=$(readlink -f "${BASH_SOURCE[0]}")

# The Debian mirror of this machine's own apt sources (one-line or deb822 form).
debian_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null |
    awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }')
  [ -n "$uri" ] || uri=$(cat /etc/apt/sources.list.d/*.sources 2> /dev/null | awk '
      /^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") found = uri }
      /^$/ { if (found) { print found; exit } }
      END { if (found) print found }' | head -1)
  [ -n "$uri" ] || { echo "no bookworm mirror in this machine's apt sources" >&2; return 1; }
  echo "$uri"
}

# Prints the tarball of a minbase root of that architecture, making it first when there is none.
debian_root_tarball() {
  local arch=$1 tarball uri staging
  tarball=$DEBIAN_DOWNLOADS/bookworm-minbase-$arch.tar
  if [ ! -s "$tarball" ]; then
    command -v debootstrap > /dev/null || {
      DEBIAN_FRONTEND=noninteractive apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap > /dev/null
    } >&2
    uri=$(debian_mirror) || return 1
    mkdir -p "$DEBIAN_DOWNLOADS"
    staging=$(mktemp -d "$DEBIAN_DOWNLOADS/debootstrap.XXXXXX")
    echo "== debootstrap --variant=minbase --arch=$arch bookworm from $uri (once; kept in $tarball)" >&2
    if [ "$arch" = "$(dpkg --print-architecture)" ]; then
      debootstrap --variant=minbase bookworm "$staging" "$uri" > "$staging.log" 2>&1
    else
      # The second stage runs the root's own programs, through qemu's handler.
      debootstrap --foreign --arch="$arch" --variant=minbase bookworm "$staging" "$uri" > "$staging.log" 2>&1 &&
        chroot "$staging" /debootstrap/debootstrap --second-stage >> "$staging.log" 2>&1
    fi || {
      tail -20 "$staging.log" >&2
      rm -rf --one-file-system "$staging" "$staging.log"
      return 1
    }
    rm -f "$staging/var/cache/apt/archives/"*.deb
    chmod 0755 "$staging"
    tar -C "$staging" -cf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$staging" "$staging.log"
  fi
  echo "$tarball"
}

# Prints the tarball of a minbase root of that architecture with the packages named installed
# from the mirror, preparing it first when there is none. Its name holds a hash of the
# architecture, the sorted package names and this script, so a change to any of them makes a
# new one and a stale one is never used.
debian_root_prepared() {
  local arch=$1 key tarball staging
  shift
  key=$({ echo "$arch"; printf '%s\n' "$@" | LC_ALL=C sort -u; cat "$DEBIAN_ROOT_SCRIPT"; } |
    sha256sum | cut -c1-16)
  tarball=$DEBIAN_PREPARED/bookworm-$arch-$key.tar
  if [ ! -s "$tarball" ]; then
    mkdir -p "$DEBIAN_PREPARED"
    staging=$(mktemp -d "$DEBIAN_PREPARED/prepare.XXXXXX")
    echo "== preparing the $arch root with $* (once; kept in $tarball)" >&2
    mkdir "$staging/root"
    debian_root_unpack "$arch" "$staging/root" &&
      unshare --mount --propagation private bash -c '
        . "$1"
        trap "debian_root_unmount $2" EXIT
        debian_root_mount "$2" &&
          chroot "$2" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
          chroot "$2" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${@:3}"
      ' prepare "$DEBIAN_ROOT_SCRIPT" "$staging/root" "$@" > "$staging.log" 2>&1 &&
      tar -C "$staging/root" -cf "$tarball.part" . &&
      mv "$tarball.part" "$tarball" ||
      {
        tail -20 "$staging.log" >&2
        debian_root_remove "$staging"
        rm -f "$staging.log" "$tarball.part"
        return 1
      }
    debian_root_remove "$staging"
    rm -f "$staging.log"
  fi
  # Prepared roots that no check has used for a week are dropped.
  touch "$tarball"
  find "$DEBIAN_PREPARED" -maxdepth 1 -name '*.tar' -mtime +7 -delete
  echo "$tarball"
}

# Unpacks a root of that architecture into the folder (which must be empty): the minbase root,
# or with --prepared and package names, a prepared one.
debian_root_unpack() {
  local arch=$1 folder=$2 tarball
  if [ "${3:-}" = --prepared ]; then
    tarball=$(debian_root_prepared "$arch" "${@:4}") || return 1
  else
    tarball=$(debian_root_tarball "$arch") || return 1
  fi
  tar -C "$folder" -xf "$tarball"
  chmod 0755 "$folder"  # a machine's / is open to every user
  cp /etc/resolv.conf "$folder/etc/resolv.conf"
  cat > "$folder/etc/hosts" << 'HOSTS'
127.0.0.1	localhost
::1		localhost ip6-localhost ip6-loopback
ff02::1		ip6-allnodes
ff02::2		ip6-allrouters
HOSTS
}

# What every machine has: /proc, /sys, /dev with /dev/pts, a tmpfs /run; the root mounted on
# itself so that ip netns can make its mounts; the downloaded .debs shared between runs. Call it
# in a mount namespace of the caller's own (unshare --mount --propagation private).
debian_root_mount() {
  local folder=$1
  mkdir -p "$DEBIAN_DOWNLOADS/archives/partial"
  mount --bind "$folder" "$folder" &&
    mount -t proc proc "$folder/proc" &&
    mount -t sysfs sysfs "$folder/sys" &&
    mount --bind /dev "$folder/dev" &&
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$folder/dev/pts" &&
    mount -t tmpfs -o mode=0755 tmpfs "$folder/run" &&
    mount --bind "$DEBIAN_DOWNLOADS/archives" "$folder/var/cache/apt/archives"
}

# Ends what still runs in the root (a Wine server, say), then undoes every mount under it,
# deepest first.
debian_root_unmount() {
  local folder=$1 pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2> /dev/null)" = "$folder" ] && kill -KILL "$pid" 2> /dev/null
  done
  sleep 0.2
  awk -v root="$folder" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/self/mounts |
    sort -r | while read -r point; do
      umount "$point" 2> /dev/null || umount -l "$point"
    done
}

# Removes the folder of a root, never crossing into a mount that is still there.
debian_root_remove() {
  local folder=$1
  if grep -q " $folder[ /]" /proc/self/mounts; then
    echo "mounts left under $folder; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$folder"
}
