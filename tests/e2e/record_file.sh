#!/usr/bin/env bash
# End-to-end tests of the Linux host record file under faults: saves killed at random moments,
# a full disk, a linked or read-only file, a save by root into a user's file, no HOME, and
# record names that cannot name a launcher. The program runs in a waker namespace of the
# test's own, looking up a wakee in another; file-system faults live in private mount
# namespaces, so nothing lands on the machine itself.
#   tests/e2e/record_file.sh build/native/korvu build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
receiver=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
# shellcheck source=checks.sh
TOPIC=records
. "$here/checks.sh"

e2e_start records
# Other users, and runs that hide root's home, run a copy from here: the build may lie in a
# folder that only root can enter, such as /root.
cp "$program" "$work/korvu-for-users"
cleanup() {
  netns_delete
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

netns_create records
home=$work/home
config=$home/.config/korvu
records=$config/korvu.ini
mkdir -p "$home/Desktop"
chmod 0755 "$home" "$home/Desktop"
mac=$(tr -d : <<< "$WAKEE_MAC")


# korvu in the waker's namespace, with the test's home.
korvu() { ip netns exec "$WAKER" env -u XDG_CONFIG_HOME -u XDG_DESKTOP_DIR HOME="$home" "$program" "$@"; }
found() { printf 'MAC Address for %s : %s' "$WAKEE_IP" "$mac"; }
refused() { printf '%s\nCan not save %s in korvu.ini !' "$(found)" "$1"; }

# Prints "whole" when every section of the file has MAC, MASK and IP, else the broken ones.
whole_records() {
  awk '/^\[/ { if (name != "" && keys != 3) print name; name = $0; keys = 0; next }
       /^(MAC|MASK|IP)=/ { keys++ }
       END { if (name != "" && keys != 3) print name }' "$1" | paste -sd ' ' | sed 's/^$/whole/'
}

seed_records() {
  mkdir -p "$config"
  for i in $(seq "$1"); do
    printf '[old%d]\nMAC=AABBCCDD%04X\nMASK=255.255.255.0\nIP=10.99.%d.%d\n' "$i" "$i" $((i / 250)) $((i % 250 + 1))
  done > "$records"
}

# --- kills at random moments

seed_records 2000
start=$(date +%s%N)
korvu -l "$WAKEE_IP" -s timed > /dev/null
took=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds of one whole save
cp "$records" "$work/old"
for i in $(seq 100); do
  # Started directly, not through the function, so that the kill reaches korvu itself.
  ip netns exec "$WAKER" env HOME="$home" "$program" -l "$WAKEE_IP" -s "new$i" > /dev/null &
  pid=$!
  sleep "$(printf '0.%06d' $(( (RANDOM * 32768 + RANDOM) % took )))"
  kill -9 "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
done
check "after 100 killed saves every record is whole" whole "$(whole_records "$records")"
check "after 100 killed saves the old records stand as they were" same \
  "$(cmp -s <(head -c "$(stat -c %s "$work/old")" "$records") "$work/old" && echo same || echo changed)"
check "after 100 killed saves there is no litter beyond the lock file" "korvu.ini|korvu.ini.lock" \
  "$(ls "$config" | grep -vx korvu.ini.tmp | paste -sd '|')"
saved=$(grep -c '^\[new' "$records")
echo "    ($saved of the 100 saves, killed within the $took microseconds of one, had landed)"
korvu -l "$WAKEE_IP" -s after > /dev/null
check "the next save lands and clears the temporary file" "korvu.ini|korvu.ini.lock|whole" \
  "$(ls "$config" | paste -sd '|')|$(whole_records "$records")"

# --- a full disk

seed_records 3 && cp "$records" "$work/small" && rm -rf "$config" && mkdir -p "$config"
out=$(ip netns exec "$WAKER" unshare --mount sh -c '
  mount -t tmpfs -o size=64k tmpfs "$1" && cp "$2" "$1/korvu.ini" &&
  { head -c 100000 /dev/zero > "$1/filler" 2> /dev/null; true; }
  env -u XDG_CONFIG_HOME HOME="$3" "$4" -l "$5" -s new
  cmp -s "$2" "$1/korvu.ini" && echo unchanged || echo changed
  ls "$1" | paste -sd " "' sh "$config" "$work/small" "$home" "$program" "$WAKEE_IP" 2>&1)
check "a full disk refuses the save whole" "$(refused new)
unchanged
filler korvu.ini korvu.ini.lock" "$out"

# --- the order in which a save makes its data last: the new file reaches the disk before it
# is renamed over the old one, and the rename before korvu says it saved

cc -Wall -Wextra -Werror -shared -fPIC -o "$work/log_sync.so" "$here/log_sync.c" -ldl
seed_records 2
ip netns exec "$WAKER" env -u XDG_CONFIG_HOME HOME="$home" LD_PRELOAD="$work/log_sync.so" \
  KORVU_SYNC_LOG="$work/sync.log" "$program" -l "$WAKEE_IP" -s synced > /dev/null
check "a save flushes its new file, renames it into place, then flushes the folder" \
  "fsync korvu.ini.tmp
rename korvu.ini.tmp korvu.ini
fsync korvu" "$(cat "$work/sync.log")"

# --- a linked file, a read-only file, a save by root into a user's file

rm -rf "$config" "$work/dotfiles"
mkdir -p "$config" "$work/dotfiles"
ln -s ../../../dotfiles/korvu.ini "$records"
out=$(korvu -l "$WAKEE_IP" -s linked)
check "a dangling link: the save creates its target, the link stays" \
  "$(found)|link|[linked]" "$out|$([ -L "$records" ] && echo link)|$(head -1 "$work/dotfiles/korvu.ini")"
korvu -l "$WAKEE_IP" -s second > /dev/null
check "a link: the next save goes through it too" "link|whole|2" \
  "$([ -L "$records" ] && echo link)|$(whole_records "$work/dotfiles/korvu.ini")|$(grep -c '^\[' "$work/dotfiles/korvu.ini")"

rm -rf "$config" "$work/dotfiles"
seed_records 2
chmod 0444 "$records"
cp "$records" "$work/readonly"
check "a read-only file is refused, even for root" "$(refused pc)|unchanged" \
  "$(korvu -l "$WAKEE_IP" -s pc)|$(cmp -s "$records" "$work/readonly" && echo unchanged)"

seed_records 2
chmod 0600 "$records"
chown -R 65534:65534 "$home/.config"
korvu -l "$WAKEE_IP" -s byroot > /dev/null
check "a save by root keeps the user's owner, group and mode" "65534:65534 600|whole" \
  "$(stat -c '%u:%g %a' "$records")|$(whole_records "$records")"
receiver_start "$receiver" "$work/report"
out=$(ip netns exec "$WAKER" setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -u XDG_CONFIG_HOME HOME="$home" "$work/korvu-for-users" -w byroot)
wait "$RECEIVER_PID"
check "the user still reads the record root saved" "Sent wakeup call to byroot..." "$out"
chown -R 0:0 "$home/.config"
# The user's own file in folders of root's: root's rewrite is a new file, given the old one's
# owner and group.
seed_records 2
chmod 0640 "$records"
chown 65534:65534 "$records"
korvu -l "$WAKEE_IP" -s inroots > /dev/null
check "a user's korvu.ini in root's folder: root's save keeps its owner, group and mode" \
  "65534:65534 640|whole" "$(stat -c '%u:%g %a' "$records")|$(whole_records "$records")"

# --- no HOME

out=$(ip netns exec "$WAKER" unshare --mount sh -c '
  home=$(getent passwd 0 | cut -d: -f6)
  mount -t tmpfs tmpfs "$home" &&
  env -u HOME -u XDG_CONFIG_HOME "$1" -l "$2" -s nohome &&
  head -1 "$home/.config/korvu/korvu.ini"' sh "$work/korvu-for-users" "$WAKEE_IP" 2>&1)
check "HOME unset: the record goes to the home of the password database" "$(found)
[nohome]" "$out"
ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
out=$(cd / && ip netns exec "$WAKER" setpriv --reuid=54321 --regid=54321 --clear-groups \
  env -u HOME -u XDG_CONFIG_HOME XDG_DESKTOP_DIR=relative "$work/korvu-for-users" -l "$WAKEE_IP" -s nohome -i)
check "no home at all: the save is refused and nothing is written" "$(refused nohome)|none" \
  "$out|$(ls -d /.config/korvu relative 2> /dev/null || echo none)"
ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="1 0"

# --- names that cannot name a launcher

rm -rf "$config" "$home/Desktop/"*
utf8=$'caf\xc3\xa9'
latin1=$'caf\xe9'
korvu -l "$WAKEE_IP" -s "$utf8" -i > /dev/null
cp "$home/Desktop/Wake up $utf8.desktop" "$work/launcher.desktop"
for name in "$latin1" $'esc\e[1m' $'del\x7f' $'tab\tname'; do
  out=$(korvu -l "$WAKEE_IP" -s "$name" -i)
  check "$(printf '%q' "$name"): saved, no shortcut" "$(found)|1" \
    "$out|$(grep -acxF "[$name]" "$records")"
done
check "the shortcut files are those of the UTF-8 name alone" "Wake up $utf8.desktop|Wake up $utf8.lnk" \
  "$(ls "$home/Desktop" | paste -sd '|')"
check "its launcher is untouched and validates" "same|ok" \
  "$(cmp -s "$work/launcher.desktop" "$home/Desktop/Wake up $utf8.desktop" && echo same)|$(
    desktop-file-validate "$work/launcher.desktop" > "$work/validate" 2>&1 && echo ok || cat "$work/validate")"

# --- a program folder longer than the working directory can hold

deep=$work/$(printf 'f%.0s' $(seq 200))/$(printf 'g%.0s' $(seq 40))
mkdir -p "$deep"
cp "$program" "$deep/k"
rm -f "$home/Desktop/"*
out=$(ip netns exec "$WAKER" env -u XDG_CONFIG_HOME HOME="$home" "$deep/k" -l "$WAKEE_IP" -s deep -i)
check "a program folder of $(( ${#deep} + 1 )) bytes: saved, no shortcut" "$(found)|1|" \
  "$out|$(grep -acx '\[deep\]' "$records")|$(ls "$home/Desktop")"

checks_end
