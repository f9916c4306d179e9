#!/usr/bin/env bash
# End-to-end tests of the Linux program in a hostile place: the capability it holds (read from
# /proc while it runs), root run with a user's HOME against links the user planted, devices,
# FIFOs and huge files where it reads and writes, a strict umask, and another user's locks.
# The program runs in a waker namespace of the test's own, looking up a wakee in another;
# every run is bounded in time and address space.
#   tests/e2e/hostile.sh build/native/korvu build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
receiver=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
# shellcheck source=checks.sh
TOPIC=hostile
. "$here/checks.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: the end-to-end tests need root to make network namespaces"
  exit 0
fi

work=$(mktemp -d /tmp/korvu-hostile.XXXXXX)
chmod 0755 "$work"
cleanup() {
  [ -n "${HOLDER:-}" ] && kill "$HOLDER" 2> /dev/null
  netns_delete
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

netns_create hostile
mac=$(tr -d : <<< "$WAKEE_MAC")
found() { printf 'MAC Address for %s : %s' "$WAKEE_IP" "$mac"; }
refused() { printf '%s\nCan not save %s in korvu.ini !' "$(found)" "$1"; }

# The user nobody (65534) and a home of theirs; root runs korvu with that HOME, as sudo -E does.
home=$work/home
config=$home/.config/korvu
records=$config/korvu.ini
fresh_home() {
  rm -rf "$home"
  mkdir -p "$home/Desktop" "$config"
  chown -R 65534:65534 "$home"
}
# A run that goes wrong ends within seconds and cannot fill the machine.
as_root() {
  ip netns exec "$WAKER" env -u XDG_CONFIG_HOME -u XDG_DESKTOP_DIR HOME="$home" \
    timeout 20 bash -c 'ulimit -v 1000000 && exec "$@"' as_root "$program" "$@" 2>&1
}

# --- the capability, seen from /proc while korvu runs

bin=$work/bin
mkdir "$bin"
cp "$program" "$bin/korvu"
chmod 0755 "$bin" "$bin/korvu"
fresh_home
printf '[pc]\nMAC=%s\nMASK=255.255.255.0\nIP=%s\n' "$mac" "$WAKEE_IP" > "$records"
chown 65534:65534 "$records"

# Starts korvu as nobody, waits until it has printed the line given (or, for none, a second
# after it started), reads its capability sets and lets it end; prints "CapPrm CapEff" and
# then what korvu printed.
caps_while() {
  local line=$1 out=$work/caps.out pid status=""
  shift
  : > "$out"
  ip netns exec "$WAKER" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u XDG_CONFIG_HOME HOME="$home" "$bin/korvu" "$@" > "$out" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    if [ -z "$line" ]; then
      [ "$(awk '/^Name:/ { print $2 }' "/proc/$pid/status" 2> /dev/null)" = korvu ] && { sleep 1; break; }
    else
      grep -qF -- "$line" "$out" && { sleep 0.3; break; }
    fi
    sleep 0.05
  done
  status=$(awk '/^CapPrm:/ { p = $2 } /^CapEff:/ { e = $2 } END { print p " " e }' "/proc/$pid/status" 2> /dev/null)
  wait "$pid"
  printf '%s\n%s' "$status" "$(cat "$out")"
}
none="0000000000000000 0000000000000000"

for grant in ep p; do
  setcap "cap_net_raw=$grant" "$bin/korvu"
  check "cap_net_raw=$grant: nothing held during a wake's pause" "$none
Sent wakeup call to pc..." "$(caps_while "Sent wakeup" -w pc)"
  # Ping sockets are refused in a new namespace: the lookup needs the raw socket.
  check "cap_net_raw=$grant: the lookup finds the MAC through the raw socket" "$(found)" \
    "$(ip netns exec "$WAKER" setpriv --reuid=65534 --regid=65534 --clear-groups \
         env HOME="$home" "$bin/korvu" -l "$WAKEE_IP")"
  check "cap_net_raw=$grant: nothing held while an unanswered echo waits (raw socket)" "$none" \
    "$(caps_while "" -l "$SUBNET.99" | head -1)"
  ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  check "cap_net_raw=$grant: nothing held while an unanswered echo waits (ping socket)" "$none" \
    "$(caps_while "" -l "$SUBNET.99" | head -1)"
  ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="1 0"
done
# Where the bounding set lacks the capability (a container), a file that only permits it
# still starts; the lookup then says why it cannot echo.
check "cap_net_raw=p without it in the bounding set: starts and says so" "Can not create icmp file.
MAC Address for $WAKEE_IP : " \
  "$(ip netns exec "$WAKER" setpriv --bounding-set -net_raw --reuid=65534 --regid=65534 \
       --clear-groups env HOME="$home" "$bin/korvu" -l "$WAKEE_IP" | head -2)"

# --- root with a user's HOME, against links the user planted

secret=$work/secret
make_secret() { printf 'root only\n' > "$secret" && chmod 0600 "$secret"; }
secret_state() { printf '%s %s' "$(stat -c %a "$secret")" "$(cmp -s <(printf 'root only\n') "$secret" && echo same || echo changed)"; }

fresh_home
make_secret
ln -s "$secret" "$records"
check "a record file linked to a root-only file: refused, the file untouched" \
  "$(refused pc)|600 same" "$(as_root -l "$WAKEE_IP" -s pc)|$(secret_state)"

fresh_home
mkdir -m 0700 "$work/rootonly"
ln -s "$work/rootonly/sub/korvu.ini" "$records"
check "a dangling link into a root-only folder: refused, nothing made there" \
  "$(refused pc)|" "$(as_root -l "$WAKEE_IP" -s pc)|$(ls "$work/rootonly")"

for kind in desktop lnk; do
  fresh_home
  make_secret
  ln -s "$secret" "$home/Desktop/Wake up pc.$kind"
  out=$(as_root -l "$WAKEE_IP" -s pc -i)
  check "Wake up pc.$kind linked to a root-only file: the link is replaced, the file untouched" \
    "$(found)|600 same|regular file 65534" \
    "$out|$(secret_state)|$(stat -c '%F %u' "$home/Desktop/Wake up pc.$kind")"
done
check "the record root saved belongs to the user" "65534 65534" "$(stat -c '%u %g' "$records")"

# --- devices, FIFOs and huge files where korvu reads and writes

fresh_home
for device in /dev/zero /dev/urandom; do
  ln -sf "$device" "$records"
  check "korvu.ini linked to $device: -w reads it as missing" \
    "IP Address not found in saved data for pc !" "$(as_root -w pc)"
  check "korvu.ini linked to $device: a save is refused" "$(refused pc)" "$(as_root -l "$WAKEE_IP" -s pc)"
done
rm -f "$records"
mkfifo "$records"
check "korvu.ini a FIFO: -w reads it as missing" "IP Address not found in saved data for pc !" "$(as_root -w pc)"
check "korvu.ini a FIFO: a save is refused" "$(refused pc)" "$(as_root -l "$WAKEE_IP" -s pc)"
rm -f "$records"
truncate -s 100M "$records"
check "a 100 MB korvu.ini: -w reads it as missing" "IP Address not found in saved data for pc !" "$(as_root -w pc)"
check "a 100 MB korvu.ini: a save is refused" "$(refused pc)" "$(as_root -l "$WAKEE_IP" -s pc)"

fresh_home
mkfifo "$home/Desktop/Wake up pc.lnk" "$home/Desktop/Wake up pc.desktop" "$home/.config/user-dirs.dirs"
out=$(as_root -l "$WAKEE_IP" -s pc -i)
check "FIFOs at the shortcut files and user-dirs.dirs: saved, the FIFOs replaced by the shortcut" \
  "$(found)|regular file|regular file" \
  "$out|$(stat -c %F "$home/Desktop/Wake up pc.lnk")|$(stat -c %F "$home/Desktop/Wake up pc.desktop")"

# --- the umask

fresh_home
rm -rf "$home/.config"
out=$(umask 077 && as_root -l "$WAKEE_IP" -s pc -i)
check "umask 077: new folders, record file and shortcut files are the owner's alone" \
  "$(found)|700 700 600 600 700" \
  "$out|$(stat -c %a "$home/.config" "$config" "$records" "$home/Desktop/Wake up pc.lnk" \
            "$home/Desktop/Wake up pc.desktop" | paste -sd ' ')"
out=$(umask 022 && as_root -l "$WAKEE_IP" -s other)
check "an existing record file keeps its mode" "600" "$(stat -c %a "$records")"

# --- another user's locks

fresh_home
chown -R 0:0 "$home"
chmod 0755 "$home" "$home/.config" "$config"
as_root -l "$WAKEE_IP" -s pc > /dev/null
check "the lock file is the owner's alone" "600 0" "$(stat -c '%a %u' "$records.lock")"
check "another user cannot open the lock file" "refused" \
  "$(setpriv --reuid=65534 --regid=65534 --clear-groups flock -n "$records.lock" true 2> /dev/null || echo refused)"
setpriv --reuid=65534 --regid=65534 --clear-groups \
  bash -c 'exec 9< "$1" && flock 9 && exec sleep 60' holder "$config" &
HOLDER=$!
sleep 0.3
check "another user holding the folder does not stall a save" "$(found)|2" \
  "$(as_root -l "$WAKEE_IP" -s second)|$(grep -c '^\[' "$records")"
kill "$HOLDER" 2> /dev/null
HOLDER=""

checks_end
