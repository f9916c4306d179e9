# Minbase Debian 12 roots for the tests that need a machine of their own: made once with
# debootstrap (a foreign architecture's second stage under qemu) and kept as tarballs under
# /var/cache/korvu-fresh; mounted and unmounted as a machine has them. Sourced.

DEBIAN_ROOT_CACHE=/var/cache/korvu-fresh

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
  tarball=$DEBIAN_ROOT_CACHE/bookworm-minbase-$arch.tar
  if [ ! -s "$tarball" ]; then
    command -v debootstrap > /dev/null || {
      DEBIAN_FRONTEND=noninteractive apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap > /dev/null
    } >&2
    uri=$(debian_mirror) || return 1
    mkdir -p "$DEBIAN_ROOT_CACHE"
    staging=$(mktemp -d "$DEBIAN_ROOT_CACHE/debootstrap.XXXXXX")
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

# Unpacks a root of that architecture into the folder (which must be empty).
debian_root_unpack() {
  local arch=$1 folder=$2 tarball
  tarball=$(debian_root_tarball "$arch") || return 1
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
# itself so that ip netns can make its mounts; the apt archives shared between runs. Call it
# in a mount namespace of the caller's own (unshare --mount --propagation private).
debian_root_mount() {
  local folder=$1
  mkdir -p "$DEBIAN_ROOT_CACHE/archives/partial"
  mount --bind "$folder" "$folder" &&
    mount -t proc proc "$folder/proc" &&
    mount -t sysfs sysfs "$folder/sys" &&
    mount --bind /dev "$folder/dev" &&
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$folder/dev/pts" &&
    mount -t tmpfs -o mode=0755 tmpfs "$folder/run" &&
    mount --bind "$DEBIAN_ROOT_CACHE/archives" "$folder/var/cache/apt/archives"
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
