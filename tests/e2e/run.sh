#!/usr/bin/env bash
# End-to-end tests of the real program between two network namespaces that this script makes
# and removes: a waker that runs korvu and a wakee that receives the wake-up datagram.
#   tests/e2e/run.sh native build/native/korvu build/native/wake_receiver
#   tests/e2e/run.sh wine build/win32/korvu.exe build/native/wake_receiver
#   tests/e2e/run.sh arm64 korvu-of-the-arm64-package build/native/wake_receiver   (under qemu)
set -uo pipefail

mode=$1
# An ARM build runs as the native one does, through qemu's handler (scripts/qemu-setup).
case $mode in arm64 | armhf) mode=native ;; esac
program=$(realpath "$2")
receiver=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
# shellcheck source=checks.sh
TOPIC=$1
. "$here/checks.sh"

e2e_start e2e
# Other users run a copy from here: the build may lie in a folder that only root can enter.
cp "$program" "$work/korvu-for-users"

cleanup() {
  if [ "$mode" = wine ] && [ -n "${WAKER:-}" ]; then
    ip netns exec "$WAKER" env WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    ip netns exec "$WAKER" env WINEPREFIX="$work/prefix" wineserver -w 2>/dev/null
  fi
  netns_delete
  [ -n "${KEEP_E2E:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

netns_create "e2e-$mode"

home=$work/home
mkdir -p "$home/Desktop"

# --- how this mode runs the program and where it keeps its records

if [ "$mode" = native ]; then
  record_file=$home/.config/korvu/korvu.ini
  clear_records() { rm -rf "$home/.config"; }
  korvu_cmd() { env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" "$program" "$@"; }
  write_record_file() { mkdir -p "$(dirname "$record_file")" && printf '%s\n' "$@" > "$record_file"; }
else
  export WINEPREFIX=$work/prefix
  record_file=$WINEPREFIX/drive_c/windows/korvu.ini
  clear_records() { rm -f "$record_file"; }
  # shellcheck source=wine.sh
  . "$here/wine.sh"
  export WINE_RUN=$root/scripts/wine-run
  korvu_cmd() { HOME="$home" wine_korvu "$program" "$@"; }
  write_record_file() { printf '%s\r\n' "$@" > "$record_file"; }
fi
korvu() {
  ip netns exec "$WAKER" bash -c "$(declare -f korvu_cmd wine_korvu 2> /dev/null); korvu_cmd \"\$@\"" \
    korvu "$@"
}
export home program root


magic_bytes() {
  local mac=${1//:/} bytes=FFFFFFFFFFFF
  for _ in $(seq 20); do bytes+=$mac; done
  echo "$bytes"
}

# Runs korvu with the arguments while the wakee listens; sets OUT and REPORT.
wake_and_listen() {
  receiver_start "$receiver" "$work/report" || return 1
  OUT=$(korvu "$@")
  wait "$RECEIVER_PID"
  REPORT=$(grep -v '^from ' "$work/report")
}

expected_report() {
  printf 'to %s:7\nlength 126\nmac %s\nbytes %s' "$BROADCAST" "$1" "$(magic_bytes "$1")"
}

# --- usage (also sets up a Wine prefix inside the waker's namespace)

usage=$(cat <<'TEXT'
-l <ip address>|<computer name> : lookup ip address or computer name
-s <name> : save MAC address and IP address
-i : create wake up icon on desktop (must be used with -s)
-w <name> : wake up computer "name"
[optional] : -m <mask> : subnet mask (default is 255.255.255.0)
How to use : 
1 : Turn on the computer that needs waking up later.
2 : On target computer (the wakee), find out name or IP Address (use hostname, winipcfg or ipconfig).
3 : On source computer (the waker), type korvu -l <name or IP Address of wakee> -s <name> -i
    eg : korvu -l kidspc -s kidspc -i
4 : Now when you need to wake up the wakee, type korvu -w <name>,
eg korvu -w kidspc
or use the icon on the desktop if you used the option -i.
TEXT
)
korvu -? > "$work/usage.out"
printf '%s' "$usage" > "$work/usage.expected"
check "usage text byte for byte" same \
  "$(cmp -s "$work/usage.expected" "$work/usage.out" && echo same || od -c "$work/usage.out" | tail -4)"

# --- wake from a saved record

write_record_file "[pc]" "MAC=$(tr -d : <<< "$WAKEE_MAC")" "MASK=255.255.255.0" "IP=$WAKEE_IP"
wake_and_listen -w PC
check "wake prints its line" "Sent wakeup call to PC..." "$OUT"
check "wake sends 126 bytes to the subnet broadcast, port 7" "$(expected_report "$WAKEE_MAC")" "$REPORT"

write_record_file "; typed by hand" "[other]" "IP=$SUBNET.9" "" "[pc]" "  MAC = 00-11-22-33-44-55 " \
  "IP=$WAKEE_IP"
wake_and_listen -w pc
check "a hand-typed dashed MAC wakes, mask defaults" "$(expected_report 00:11:22:33:44:55)" "$REPORT"

write_record_file "[pc]" "MAC=0011" "IP=$WAKEE_IP"
RECEIVER_TIMEOUT=3 wake_and_listen -w pc
check "a record with a broken MAC sends nothing" \
  "MAC Address not valid in saved data for pc !|nothing" "$OUT|$REPORT"

check "an unknown record" "IP Address not found in saved data for nobody !" "$(korvu -w nobody)"

# --- look up, save, then wake

lookup_and_wake() {
  local title=$1
  shift
  clear_records
  local out
  out=$("$@" -l "$WAKEE_IP" -s kidspc)
  check "$title: lookup prints the MAC" "MAC Address for $WAKEE_IP : 021A2B3C4D5E" "$out"
  wake_and_listen -w kidspc
  check "$title: the saved record wakes" "$(expected_report "$WAKEE_MAC")" "$REPORT"
  ip -n "$WAKER" neigh flush all
}

if [ "$mode" = native ]; then
  # A fresh namespace refuses ping sockets ("1 0"): as root the lookup falls back to a raw socket.
  lookup_and_wake "raw socket" korvu
  # With ping sockets allowed, an unprivileged user can look up.
  ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  # The home is the user's for this case, and root's again for the cases after it.
  chown -R 65534:65534 "$home"
  lookup_and_wake "ping socket, unprivileged" ip netns exec "$WAKER" \
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" "$work/korvu-for-users"
  chown -R 0:0 "$home"
  ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="1 0"
else
  lookup_and_wake "icmp.dll" korvu
  out=$(WINEDLLOVERRIDES="icmp=d;winemenubuilder.exe=d" korvu -l "$WAKEE_IP" -s kidspc)
  check "no icmp.dll" "Can not find icmp.dll
MAC Address for $WAKEE_IP : 
MAC Address $WAKEE_IP not found !" "$out"
fi

clear_records
start=$(date +%s%N)
out=$(korvu -l "$SUBNET.99" -s nobody)
took=$(( ($(date +%s%N) - start) / 1000000 ))
# The Linux program waits out its five seconds. Wine's icmp.dll, like Windows, gives up
# sooner with "destination host unreachable" once the kernel's address resolution has
# failed (three probes a second apart).
least=4500
[ "$mode" = native ] || least=2500
check "nobody answers: nothing found, nothing saved" \
  "MAC Address for $SUBNET.99 : 
MAC Address $SUBNET.99 not found !|no file" "$out|$([ -e "$record_file" ] && echo file || echo no file)"
check "nobody answers: the echo waits for its answer, five seconds at most" yes \
  "$([ "$took" -ge "$least" ] && [ "$took" -le 60000 ] && echo yes || echo "no ($took ms)")"

printf '127.0.0.1 localhost\n%s wakee\n' "$WAKEE_IP" > "$work/hosts"
clear_records
out=$(in_waker_with_hosts "$work/hosts" bash -c "$(declare -f korvu_cmd wine_korvu 2> /dev/null); korvu_cmd -l wakee -s named" 2>&1)
check "a host name is looked up and saved as its address" \
  "MAC Address for $WAKEE_IP : 021A2B3C4D5E|IP=$WAKEE_IP" "$out|$(grep -a '^IP=' "$record_file" | tr -d '\r')"
out=$(in_waker_with_hosts "$work/hosts" bash -c "$(declare -f korvu_cmd wine_korvu 2> /dev/null); korvu_cmd -l nowhere" 2>&1)
check "a name that does not resolve" "Can not resolve nowhere
MAC Address for nowhere : " "$out"

# --- the desktop shortcut

clear_records
rm -f "$home/Desktop/"*
# A killed run's temporary files do not stand in the next one's way; and under umask 000 the
# launcher is still 0755, not 0777.
[ "$mode" = native ] && touch "$home/Desktop/Wake up pc.lnk.tmp" "$home/Desktop/Wake up pc.desktop.tmp"
out=$(umask 000 && korvu -l "$WAKEE_IP" -s pc -i)
link="$home/Desktop/Wake up pc.lnk"
launcher="$home/Desktop/Wake up pc.desktop"
if [ "$mode" = native ]; then
  target=$program
  folder=$(dirname "$program")/
  check "the shortcut files, the leftover temporary ones gone" "Wake up pc.desktop|Wake up pc.lnk" \
    "$(cd "$home/Desktop" && ls | paste -sd '|')"
else
  target="Z:$(tr / '\\' <<< "$program")"
  folder="Z:$(dirname "$program" | tr / '\\\\')\\"
  check "the shortcut file" "Wake up pc.lnk" "$(cd "$home/Desktop" && ls | paste -sd '|')"
fi
check "a save with -i prints only the lookup" "MAC Address for $WAKEE_IP : 021A2B3C4D5E" "$out"
lnkinfo "$link" > "$work/lnkinfo" 2>&1
check "lnkinfo reads the shortcut back" "Local path : $target
Description : Wake up pc
Working directory : $folder
Command line arguments : -w \"pc\"" \
  "$(grep -E '^\s+(Local path|Description|Working directory|Command line arguments)' "$work/lnkinfo" |
     sed -E 's/^\s+//; s/\s+:/ :/')"
check "show command normal, no hot key" "01000000|0000" \
  "$(xxd -p -s 0x3c -l 4 "$link")|$(xxd -p -s 0x40 -l 2 "$link")"

if [ "$mode" = native ]; then
  check "the launcher validates, without a word" "ok|" \
    "$(desktop-file-validate "$launcher" > "$work/validate" 2>&1 && echo ok)|$(cat "$work/validate")"
  entry=$home/.local/share/applications/korvu-wake-pc.desktop
  check "the same launcher in the applications folder, mode 0644" "same 644" \
    "$(cmp -s "$launcher" "$entry" && echo same) $(stat -c %a "$entry")"
  check "the launcher is executable, and no more under umask 000" 755 "$(stat -c %a "$launcher")"
  mapfile -d '' exec_line < <(python3 "$here/desktop_exec.py" "$launcher")
  check "the launcher runs korvu -w pc" "$program|-w|pc" "$(IFS='|'; echo "${exec_line[*]}")"
  receiver_start "$receiver" "$work/report"
  out=$(ip netns exec "$WAKER" env -u XDG_CONFIG_HOME HOME="$home" "${exec_line[@]}")
  wait "$RECEIVER_PID"
  check "running the launcher wakes pc" "Sent wakeup call to pc...|$(expected_report "$WAKEE_MAC")" \
    "$out|$(grep -v '^from ' "$work/report")"
fi

# A name holding a character that a Windows file name cannot hold is saved but gets no
# shortcut. A folder "Wake up kids" stands on the desktop, where a \ or / would lead the file;
# under Wine the shell-link object is not even asked: Wine's own trace of it stays silent.
for c in '\' / : '*' '?' '"' '<' '>' '|'; do
  clear_records
  rm -rf "$home/Desktop/"*
  mkdir "$home/Desktop/Wake up kids"
  out=$(WINEDEBUG=-all,trace+shell korvu -l "$WAKEE_IP" -s "kids${c}pc" -i 2> "$work/trace")
  check "a name with $c is saved but gets no shortcut" \
    "MAC Address for $WAKEE_IP : 021A2B3C4D5E|1|Wake up kids||0" \
    "$out|$(grep -acF "[kids${c}pc]" "$record_file")|$(ls "$home/Desktop")|$(
      ls -A "$home/Desktop/Wake up kids")|$(grep -cE 'trace:shell:I(ShellLink|PersistFile)' "$work/trace")"
done

checks_end
