#!/usr/bin/env bash
# End-to-end tests of the Linux program in a hostile place: the capability it holds (read from
# /proc while it runs), root's own run with a user's HOME against links the user planted, root
# on behalf of the caller that sudo names (sudo -E, rules that keep the user's folders, forged
# and disagreeing callers, a setuid copy, sudo -u) against an environment that user wrote, the
# administrator's root shells, devices, FIFOs and huge files where it reads and writes, the
# umask, and another user's locks. The program runs in a waker namespace of the test's own, looking up a wakee in
# another; every run is bounded in time and address space.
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

e2e_start hostile
cleanup() {
  [ -n "${HOLDER:-}" ] && kill "$HOLDER" 2> /dev/null
  [ -n "${SILENT_DNS:-}" ] && kill "$SILENT_DNS" 2> /dev/null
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

# Starts korvu as nobody, waits until it has printed the line given (for "file:PATH", until
# that file is there; for none, a second after it started), reads its capability sets and
# lets it end; prints "CapPrm CapEff" and then what korvu printed. With RESOLVER set, that
# file is the waker's /etc/resolv.conf for the run.
caps_while() {
  local line=$1 out=$work/caps.out pid status="" bind=()
  shift
  : > "$out"
  [ -n "${RESOLVER:-}" ] &&
    bind=(unshare --mount sh -c 'mount --bind "$0" /etc/resolv.conf && exec "$@"' "$RESOLVER")
  ip netns exec "$WAKER" "${bind[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u XDG_CONFIG_HOME HOME="$home" "$bin/korvu" "$@" > "$out" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    case $line in
      "") [ "$(awk '/^Name:/ { print $2 }' "/proc/$pid/status" 2> /dev/null)" = korvu ] &&
        { sleep 1; break; } ;;
      file:*) [ -e "${line#file:}" ] && { sleep 0.3; break; } ;;
      *) grep -qF -- "$line" "$out" && { sleep 0.3; break; } ;;
    esac
    sleep 0.05
  done
  status=$(awk '/^CapPrm:/ { p = $2 } /^CapEff:/ { e = $2 } END { print p " " e }' "/proc/$pid/status" 2> /dev/null)
  wait "$pid"
  printf '%s\n%s' "$status" "$(cat "$out")"
}
none="0000000000000000 0000000000000000"

# A name server at the wakee's address that takes every question and answers none: it marks
# each question it gets in the file "asked".
printf 'nameserver %s\noptions timeout:3 attempts:1\n' "$WAKEE_IP" > "$work/resolv.conf"
ip netns exec "$WAKEE" timeout 120 python3 -c '
import socket, sys
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind((sys.argv[1], 53))
while True:
    server.recvfrom(512)
    open(sys.argv[2], "w").close()
' "$WAKEE_IP" "$work/asked" &
SILENT_DNS=$!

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
  # The raw socket is opened, and the capability given up, before the name is looked up.
  rm -f "$work/asked"
  check "cap_net_raw=$grant: nothing held while the resolver waits; the name's lines as ever" \
    "$none
Can not resolve wakee.korvu.test
MAC Address for wakee.korvu.test : " \
    "$(RESOLVER=$work/resolv.conf caps_while "file:$work/asked" -l wakee.korvu.test)"
done
kill "$SILENT_DNS" 2> /dev/null
SILENT_DNS=""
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

# --- root with a user's HOME: one identity for the run, decided from the top of each path

# Another user (65533) with a home of their own, and a folder of root's that anyone may enter.
other=$work/other
fresh_other() {
  rm -rf "$other"
  mkdir -p "$other/.config/korvu" "$other/.config/autostart"
  printf '[theirs]\nMAC=001122334455\n' > "$other/.config/korvu/korvu.ini"
  chown -R 65533:65533 "$other"
}
system=$work/system
mkdir -m 0755 "$system"
desktop_at() { printf 'XDG_DESKTOP_DIR="%s"\n' "$1" > "$home/.config/user-dirs.dirs" && chown 65534:65534 "$home/.config/user-dirs.dirs"; }

fresh_home
desktop_at "$system"
check "user-dirs.dirs naming a folder of root's: saved, no shortcut made there" \
  "$(found)|" "$(as_root -l "$WAKEE_IP" -s pc -i)|$(ls -A "$system")"
fresh_home
fresh_other
chmod 0700 "$other"
desktop_at "$other/.config/autostart"
check "user-dirs.dirs naming another user's autostart folder: no launcher made there" \
  "$(found)|" "$(as_root -l "$WAKEE_IP" -s pc -i)|$(ls -A "$other/.config/autostart")"

fresh_home
fresh_other
chmod 0711 "$home"
rm -rf "$home/.config"
ln -s "$other/.config" "$home/.config"
chown -h 65534:65534 "$home/.config"
check "~/.config linked to another user's: refused, their record file untouched" \
  "$(refused pc)|[theirs]" "$(as_root -l "$WAKEE_IP" -s pc)|$(head -1 "$other/.config/korvu/korvu.ini")"

# Reads are made as the user too.
fresh_home
printf '[secret]\nMAC=0A0B0C0D0E0F\nMASK=255.255.255.0\nIP=%s\n' "$WAKEE_IP" > "$work/root-records"
chmod 0600 "$work/root-records"
ln -s "$work/root-records" "$records"
check "korvu.ini linked to a root-only record file: -w does not read it" \
  "IP Address not found in saved data for secret !" "$(as_root -w secret)"
# Root that may not change its uid (CAP_SETUID gone from its bounding set) cannot take the user
# on: it does nothing more in the files, rather than go on as root.
check "root without CAP_SETUID, korvu.ini linked to a root-only record file: not read" \
  "IP Address not found in saved data for secret !" \
  "$(setpriv --bounding-set -setuid ip netns exec "$WAKER" env -u XDG_CONFIG_HOME HOME="$home" \
       timeout 20 "$program" -w secret 2>&1)"
# Root's groups go when the user's are taken on: root in group 0, a record file that group 0
# may read.
chmod 0640 "$work/root-records"
check "korvu.ini linked to a record file of group root, root in that group: -w does not read it" \
  "IP Address not found in saved data for secret !" \
  "$(ip netns exec "$WAKER" setpriv --groups=0 env -u XDG_CONFIG_HOME HOME="$home" \
       timeout 20 "$program" -w secret 2>&1)"
chmod 0600 "$work/root-records"
# The user's link as the last name, in a folder of root's that anyone may add to (sticky, as
# /tmp is): followed as its owner, so the root-only file behind it is neither read nor written.
mkdir -p "$work/open/korvu"
chmod 1777 "$work/open/korvu"
make_secret
ln -s "$secret" "$work/open/korvu/korvu.ini"
ln -s "$work/root-records" "$work/open/korvu/other.ini"
chown -h 65534:65534 "$work/open/korvu/korvu.ini" "$work/open/korvu/other.ini"
in_open() {
  ip netns exec "$WAKER" env XDG_CONFIG_HOME="$work/open" HOME="$work/roothome" \
    timeout 20 "$program" "$@" 2>&1
}
check "a user's korvu.ini link in root's sticky folder: refused, the root-only file untouched" \
  "$(refused pc)|600 same" "$(in_open -l "$WAKEE_IP" -s pc)|$(secret_state)"
rm "$work/open/korvu/korvu.ini"
mv "$work/open/korvu/other.ini" "$work/open/korvu/korvu.ini"
check "a user's korvu.ini link in root's sticky folder to a root-only record file: not read" \
  "IP Address not found in saved data for secret !" "$(in_open -w secret)"
fresh_home
mkdir -m 1777 "$work/elsewhere"
printf 'XDG_DESKTOP_DIR="%s"\n' "$work/elsewhere" > "$work/root-dirs"
chmod 0600 "$work/root-dirs"
ln -s "$work/root-dirs" "$home/.config/user-dirs.dirs"
as_root -l "$WAKEE_IP" -s pc -i > /dev/null
check "user-dirs.dirs linked to a root-only file: not read, the shortcut goes to ~/Desktop" \
  "|Wake up pc.desktop Wake up pc.lnk" "$(ls -A "$work/elsewhere")|$(ls "$home/Desktop" | paste -sd ' ')"
# A writer waiting on a FIFO goes on only when someone opens it for reading. Each FIFO is the
# user's, so that the user's rights would open it.
for where in "$records" "$records.lock" "$home/.config/user-dirs.dirs"; do
  fresh_home
  rm -f "$where"
  mkfifo -m 0600 "$where"
  chown 65534:65534 "$where"
  timeout 3 sh -c 'echo x > "$1"' writer "$where" &
  writer=$!
  as_root -l "$WAKEE_IP" -s pc -i > /dev/null
  as_root -w pc > /dev/null
  wait "$writer"
  status=$?
  check "a FIFO at $(basename "$where"): never opened (its writer still waits)" 124 "$status"
done

# The race: root's configuration folder does not exist yet, in a sticky folder open to all;
# a user renames a folder of theirs into place (its korvu.ini a link to a root-only file).
sticky=$work/sticky
mkdir -m 1777 "$sticky"
plant() {
  rm -rf "$sticky/cfg" "$sticky/planted"
  mkdir -p "$sticky/planted/korvu"
  ln -s "$secret" "$sticky/planted/korvu/korvu.ini"
  chown -hR 65534:65534 "$sticky/planted"
}
as_root_config() {
  ip netns exec "$WAKER" env XDG_CONFIG_HOME="$sticky/cfg" HOME="$work/roothome" "$@" \
    timeout 20 "$program" -l "$WAKEE_IP" -s pc 2>&1
}
make_secret
plant
shim=$work/rename_before_mkdir.so
cc -Wall -Wextra -Werror -shared -fPIC -o "$shim" "$here/rename_before_mkdir.c" -ldl
check "a user's folder renamed in just before root makes it: refused, the file untouched" \
  "$(refused pc)|600 same|65534" \
  "$(as_root_config LD_PRELOAD="$shim" KORVU_RACE_NAME=cfg KORVU_RACE_UID=65534 \
       KORVU_RACE_FROM="$sticky/planted" KORVU_RACE_TO="$sticky/cfg")|$(secret_state)|$(stat -c %u "$sticky/cfg")"
# The same race aimed at the last folder, the configuration folder itself: an empty folder of
# the user's renamed in just before root makes it is judged like any other, so what root saves
# there is the user's, not root's.
rm -rf "$sticky/korvu" "$sticky/emptied"
mkdir -m 0755 "$sticky/emptied"
chown 65534:65534 "$sticky/emptied"
out=$(ip netns exec "$WAKER" env XDG_CONFIG_HOME="$sticky" HOME="$work/roothome" \
  LD_PRELOAD="$shim" KORVU_RACE_NAME=korvu KORVU_RACE_UID=65534 KORVU_RACE_FROM="$sticky/emptied" \
  KORVU_RACE_TO="$sticky/korvu" timeout 20 "$program" -l "$WAKEE_IP" -s pc 2>&1)
check "the user's empty folder renamed in as the configuration folder: what is saved is the user's" \
  "$(found)|65534" "$out|$(stat -c %u "$sticky/korvu/korvu.ini" 2> /dev/null)"
rm -rf "$sticky/korvu"
# The same race left to chance: the user renames in and out as fast as they can.
plant
setpriv --reuid=65534 --regid=65534 --clear-groups timeout 60 bash -c '
  while :; do mv -T "$1/planted" "$1/cfg" 2> /dev/null; mv -T "$1/cfg" "$1/planted" 2> /dev/null; done
' racer "$sticky" &
HOLDER=$!
outcomes=""
for _ in $(seq 40); do
  out=$(as_root_config)
  [ "$(stat -c %u "$sticky/cfg" 2> /dev/null)" = 0 ] && rm -rf "$sticky/cfg"
  [ "$out" = "$(found)" ] && outcomes+=s || outcomes+=r
done
kill "$HOLDER" 2> /dev/null
HOLDER=""
check "40 saves racing a user who renames their folder in and out: the root-only file untouched" \
  "600 same" "$(secret_state)"
echo "    ($(tr -cd s <<< "$outcomes" | wc -c) saved into root's own folder, $(tr -cd r <<< "$outcomes" | wc -c) refused)"

# Root of a user namespace is an ordinary user's own self: its files are its own. The user
# logged in (where the test may say so), and inside the namespace that reads as root's login.
as_user_in_namespace() {
  local login=()
  login_settable && login=(bash -c 'echo 65534 > /proc/self/loginuid && exec "$@"' login)
  ip netns exec "$WAKER" "${login[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u XDG_CONFIG_HOME HOME="$home" timeout 20 unshare -r "$@" 2>&1
}
if as_user_in_namespace true > /dev/null; then
  fresh_home
  ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  out=$(as_user_in_namespace "$bin/korvu" -l "$WAKEE_IP" -s x)
  ip netns exec "$WAKER" sysctl -q -w net.ipv4.ping_group_range="1 0"
  check "a user's korvu as root of a user namespace saves into the user's file" \
    "$(found)|[x]" "$out|$(grep -x '\[x\]' "$records")"
else
  echo "skipped - $TOPIC: users may not make user namespaces here (a chroot, or a kernel setting)"
fi

# --- root's own run: what a user's file names, and what others may have put in root's folders

# user-dirs.dirs of the user's, in folders that are all root's, naming a folder only root may
# write: the folder is walked as the file's owner, so nothing is made there.
fresh_home
chown -R 0:0 "$home"
desktop_at "$work/rootonly"
check "root's folders, the user's user-dirs.dirs naming a root-only folder: no shortcut there" \
  "$(found)|" "$(as_root -l "$WAKEE_IP" -s pc -i)|$(ls -A "$work/rootonly")"
# A home that a group shares (root's, group-writable): a file of root's there may be anyone's
# hard link, a folder of root's anyone's rename. Root neither reads nor writes through it.
fresh_home
rm -rf "$home/.config"
chown 0:65534 "$home"
chmod 2775 "$home"
mkdir -m 2775 "$home/.config"
printf 'XDG_DESKTOP_DIR="%s"\n' "$work/elsewhere" > "$work/root-dirs"
chmod 0600 "$work/root-dirs"
ln "$work/root-dirs" "$home/.config/user-dirs.dirs"
check "a shared home: a hard link of root's at user-dirs.dirs is not read, nothing is saved there" \
  "$(refused pc)||user-dirs.dirs" \
  "$(as_root -l "$WAKEE_IP" -s pc -i)|$(ls -A "$work/elsewhere")|$(ls -A "$home/.config")"
chmod 0755 "$home"

# --- root on behalf of a caller (65534, as sudo names it): that user's rights, whatever the paths

# Another user (65533) with a record file, an autostart folder and an applications folder, and
# folders of root's: one that only 65533's group may write, one that anyone may read.
fresh_victim() {
  fresh_other
  chmod 0755 "$other" "$other/.config" "$other/.config/korvu" "$other/.config/autostart"
  mkdir -p -m 0755 "$other/.local/share/applications"
  chown -R 65533:65533 "$other/.local"
  rm -rf "$work/gdir" && find "$system" -mindepth 1 -delete
  mkdir -m 0770 "$work/gdir" && chown 0:65533 "$work/gdir"
}
theirs() {
  printf '%s %s %s %s' "$(head -c 200 "$other/.config/korvu/korvu.ini" | md5sum | cut -c1-8)" \
    "$(ls -A "$other/.config/autostart" "$other/.local/share/applications" | grep -c .)" \
    "$(ls -A "$work/gdir" | wc -l)" "$(ls -A "$system" | wc -l)"
}
# Root, with what sudo sets for the caller 65534 and the environment given (as sudo -E hands it
# on): NAME=VALUE... then korvu's arguments.
as_caller() {
  ip netns exec "$WAKER" env -u XDG_CONFIG_HOME -u XDG_DESKTOP_DIR -u XDG_DATA_HOME HOME="$home" \
    SUDO_UID=65534 SUDO_GID=65534 SUDO_USER=nobody \
    bash -c 'ulimit -v 1000000 && exec timeout 20 env "$@"' as_caller "$@" 2>&1
}
fresh_home
fresh_victim
untouched=$(theirs)
check "XDG_CONFIG_HOME in another user's folder: refused as the user would be, theirs untouched" \
  "$(refused pc)|$untouched" \
  "$(as_caller XDG_CONFIG_HOME="$other/.config" "$program" -l "$WAKEE_IP" -s pc)|$(theirs)"
check "XDG_DESKTOP_DIR and XDG_DATA_HOME in another user's folders: saved, no launcher there" \
  "$(found)|$untouched" \
  "$(as_caller XDG_DESKTOP_DIR="$other/.config/autostart" XDG_DATA_HOME="$other/.local/share" \
       "$program" -l "$WAKEE_IP" -s pc -i)|$(theirs)"
check ".. out of another user's folder into a root folder of their group: refused" \
  "$(refused pc)|$untouched" \
  "$(as_caller XDG_CONFIG_HOME="$other/../gdir" "$program" -l "$WAKEE_IP" -s pc)|$(theirs)"
rm -f "$records"
ln -s "$other/.config/korvu/korvu.ini" "$records"
check "the user's korvu.ini linked to another user's: refused, theirs untouched" \
  "$(refused pc)|$untouched" "$(as_caller "$program" -l "$WAKEE_IP" -s pc)|$(theirs)"
fresh_home
check "HOME a folder of root's: refused, nothing made there" "$(refused pc)|$untouched" \
  "$(as_caller HOME="$system" "$program" -l "$WAKEE_IP" -s pc -i)|$(theirs)"
check "XDG_DESKTOP_DIR a folder of root's: saved, no shortcut there" "$(found)|$untouched" \
  "$(as_caller XDG_DESKTOP_DIR="$system" "$program" -l "$WAKEE_IP" -s pc -i)|$(theirs)"
check "the record the caller's run saved is the caller's" "65534 65534" "$(stat -c '%u %g' "$records")"
# A team folder of the caller's that a group may write, holding a third user's link to the
# caller's private record file: not followed, the file untouched.
mkdir -m 0700 "$home/private"
printf '[mine]\nMAC=1\n' > "$home/private/korvu.ini"
mkdir -p -m 2775 "$work/team/korvu"
ln -s "$home/private/korvu.ini" "$work/team/korvu/korvu.ini"
chown -R 65534:65534 "$home/private" "$work/team"
chown -h 65533:65533 "$work/team/korvu/korvu.ini"
check "a third user's link in the caller's 2775 folder: not followed, the caller's file untouched" \
  "$(refused pc)|[mine]" \
  "$(as_caller XDG_CONFIG_HOME="$work/team" "$program" -l "$WAKEE_IP" -s pc)|$(paste -sd ' ' "$home/private/korvu.ini" | cut -d' ' -f1)"
# Whose the run is while it waits for a lock that the user holds: every id the caller's, no
# capability, no group of root's.
fresh_home
as_caller "$program" -l "$WAKEE_IP" -s pc > /dev/null
setpriv --reuid=65534 --regid=65534 --clear-groups flock "$records.lock" sleep 30 &
HOLDER=$!
as_caller "$program" -l "$WAKEE_IP" -s second > "$work/waiting.out" &
waiting=$!
ids="not seen waiting"
for _ in $(seq 200); do
  korvu_pid=""
  for pid in $(pgrep -x korvu); do grep -qa second "/proc/$pid/cmdline" && korvu_pid=$pid; done
  [ -n "$korvu_pid" ] && grep -q -- "-> FLOCK .* $korvu_pid " /proc/locks &&
    { ids=$(awk '/^(Uid|Gid|Groups|CapPrm|CapEff):/ { $1 = $1; print }' "/proc/$korvu_pid/status" | paste -sd '|'); break; }
  sleep 0.05
done
kill "$HOLDER" 2> /dev/null
HOLDER=""
wait "$waiting"
check "a caller's run waiting on the lock: the caller's ids, no group of root's, no capability" \
  "Uid: 65534 65534 65534 65534|Gid: 65534 65534 65534 65534|Groups: 65534|CapPrm: 0000000000000000|CapEff: 0000000000000000" \
  "$ids"

# Sources of the caller that disagree or are forged: no file step at all.
fresh_home
fresh_victim
for sources in "SUDO_UID=0 DOAS_USER=nobody" "SUDO_UID=65534x" "SUDO_UID=65534 PKEXEC_UID=0"; do
  check "$sources: nothing saved, nothing made where XDG_DESKTOP_DIR points" \
    "$(refused pc)|$untouched|" \
    "$(as_caller $sources XDG_DESKTOP_DIR="$system" "$program" -l "$WAKEE_IP" -s pc -i)|$(theirs)|$(ls -A "$config")"
done
# A setuid korvu, run by the user with SUDO_UID=0 and root's HOME: the user's run, into the
# user's own file.
mkdir -m 0755 "$work/setuid"
cp "$program" "$work/setuid/korvu"
chmod 4755 "$work/setuid/korvu"
fresh_home
check "a setuid korvu run by the user with SUDO_UID=0: the user's record, the user's file" \
  "$(found)|65534" \
  "$(ip netns exec "$WAKER" setpriv --reuid=65534 --regid=65534 --clear-groups \
       env SUDO_UID=0 HOME="$home" timeout 20 "$work/setuid/korvu" -l "$WAKEE_IP" -s pc 2>&1)|$(stat -c %u "$records" 2> /dev/null)"

# Through sudo itself, from the user nobody (65534), by rules made for the test: bound over
# /etc/sudoers in a mount namespace of the test's own, where root's home is an empty tmpfs and
# the password database also has the user korvutest (65533, whose home is the other's).
sed '/^korvutest:/d' /etc/passwd > "$work/passwd"
echo "korvutest:x:65533:65533::$other:/bin/sh" >> "$work/passwd"
# One rule for each kind of sudo: the administrator's root shell, one keeping the user's
# folders, one with SETENV (sudo -E), one without env_reset.
printf 'Defaults env_reset\nDefaults env_keep += "XDG_DESKTOP_DIR"\nnobody ALL=(ALL) NOPASSWD: ALL\n' > "$work/sudoers.shell"
printf 'Defaults env_reset\nDefaults env_keep += "HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_DESKTOP_DIR"\nnobody ALL=(root) NOPASSWD: %s\n' "$bin/korvu" > "$work/sudoers.keep"
printf 'Defaults env_reset\nnobody ALL=(root) NOPASSWD:SETENV: %s\n' "$bin/korvu" > "$work/sudoers.setenv"
printf 'Defaults !env_reset\nnobody ALL=(root) NOPASSWD: %s\n' "$bin/korvu" > "$work/sudoers.noreset"
chmod 0440 "$work"/sudoers.*
# Runs SCRIPT as nobody with HOME their own, through the sudo rule KIND, the login uid LOGIN
# ("unset"; a uid root sets, as a login would; "written:UID", which nobody writes itself into
# an unset one). Prints what the script printed, "|", then what root's home holds and whose
# (beside the Desktop folder it starts with).
via_sudo() {
  ip netns exec "$WAKER" unshare --mount bash -c '
    sudoers=$1 passwd=$2 login=$3 script=$4 roothome=$(getent passwd 0 | cut -d: -f6)
    mount --bind "$sudoers" /etc/sudoers && mount --bind "$passwd" /etc/passwd &&
      mount -t tmpfs -o mode=0700 tmpfs "$roothome" && mkdir "$roothome/Desktop" || exit 1
    echo 4294967295 > /proc/self/loginuid 2> /dev/null
    case $login in unset | written:*) ;; *) echo "$login" > /proc/self/loginuid || exit 1 ;; esac
    out=$(setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin \
      HOME="$HOME_OF_USER" LOGIN="$login" timeout 40 bash -c "
        case \$LOGIN in written:*) echo \${LOGIN#written:} > /proc/self/loginuid || exit 1 ;; esac
        $script" 2>&1 | grep -v "^sudo: unable to resolve host")
    printf "%s|%s" "$out" "$(cd "$roothome" && find . -mindepth 1 ! -path ./Desktop -printf "%P:%u\n" | LC_ALL=C sort | paste -sd " ")"
  ' via_sudo "$work/sudoers.$1" "$work/passwd" "$2" "$3"
}
export HOME_OF_USER=$home
korvu=$bin/korvu
if ! login_settable; then
  echo "skipped - $TOPIC: the kernel does not let root set a login uid here: no sudo cases"
elif [ "$(via_sudo keep written:65533 'cat /proc/self/loginuid')" != "65533|" ]; then
  echo "skipped - $TOPIC: an unset login uid may not be written here: no sudo cases"
else
  # A rule that keeps the user's HOME and XDG_*, whatever the login uid says: the user's rights
  # in every case, the caller's only where the login uid agrees; nothing of others' changed.
  for login in written:65533 0 65534; do
    fresh_home
    fresh_victim
    if [ "$login" = 65534 ]; then saved=$(found); else saved=$(refused pc); fi
    for where in other system; do
      if [ $where = other ]; then folder=$other; else folder=$system; fi
      check "sudo keeping XDG_CONFIG_HOME in a folder of $where's, login uid $login: refused" \
        "$(refused pc)||$untouched" \
        "$(via_sudo keep "$login" "XDG_CONFIG_HOME=$folder/.config sudo $korvu -l $WAKEE_IP -s pc")|$(theirs)"
    done
    check "sudo keeping XDG_DESKTOP_DIR and XDG_DATA_HOME in another user's, login uid $login: no launcher there" \
      "$saved||$untouched" \
      "$(via_sudo keep "$login" "XDG_DESKTOP_DIR=$other/.config/autostart XDG_DATA_HOME=$other/.local/share sudo $korvu -l $WAKEE_IP -s pc -i")|$(theirs)"
    check "sudo keeping XDG_DESKTOP_DIR a folder of root's, login uid $login: no shortcut there" \
      "$saved||$untouched" \
      "$(via_sudo keep "$login" "XDG_DESKTOP_DIR=$system sudo $korvu -l $WAKEE_IP -s pc -i")|$(theirs)"
  done
  fresh_home
  check "sudo -E: the record goes to the user's own file, as the user's" \
    "$(found)||[pc] 65534" \
    "$(via_sudo setenv 65534 "sudo -E $korvu -l $WAKEE_IP -s pc -i")|$(head -1 "$records") $(stat -c %u "$records")"
  check "sudo -E: the shortcut files are the user's" "65534 65534" \
    "$(stat -c %u "$home/Desktop/Wake up pc.desktop" "$home/Desktop/Wake up pc.lnk" | paste -sd ' ')"
  # The administrator's root shells: root's own records and shortcut, and -w wakes from them.
  roots=$(printf '%s:root\n' .config .config/korvu .config/korvu/korvu.ini \
    .config/korvu/korvu.ini.lock .local .local/share .local/share/applications \
    .local/share/applications/korvu-wake-pc.desktop "Desktop/Wake up pc.desktop" \
    "Desktop/Wake up pc.lnk" | LC_ALL=C sort | paste -sd ' ')
  for shell in "sudo -i" "sudo"; do
    check "$shell: root's own records and shortcut, and -w wakes from them" "$(found)
Sent wakeup call to pc...|$roots" \
      "$(via_sudo shell 65534 "$shell $korvu -l $WAKEE_IP -s pc -i && $shell $korvu -w pc")"
  done
  fresh_victim
  check "plain sudo keeping XDG_DESKTOP_DIR: the caller's run, refused in root's home, nothing there" \
    "$(refused pc)||$untouched" \
    "$(via_sudo shell 65534 "XDG_DESKTOP_DIR=$system sudo $korvu -l $WAKEE_IP -s pc -i")|$(theirs)"
  # Forged: a rule without env_reset lets the user set SUDO_UID; the login uid disagrees.
  check "sudo without env_reset, SUDO_UID=0 set by the user: nothing saved, nothing made" \
    "$(refused pc)||$untouched" \
    "$(via_sudo noreset 65534 "sudo SUDO_UID=0 XDG_DESKTOP_DIR=$system $korvu -l $WAKEE_IP -s pc -i")|$(theirs)"
  # sudo -u another user: that user's password entry, not the caller's XDG_DESKTOP_DIR.
  fresh_victim
  mkdir -m 0777 "$work/anyone"
  check "sudo -u korvutest keeping XDG_DESKTOP_DIR: saved as korvutest, nothing made where it points" \
    "$(found)||[theirs] [pc]|" \
    "$(via_sudo shell 65534 "XDG_DESKTOP_DIR=$work/anyone sudo -u korvutest $korvu -l $WAKEE_IP -s pc -i")|$(grep '^\[' "$other/.config/korvu/korvu.ini" | paste -sd ' ')|$(ls -A "$work/anyone")"
fi

# --- root's own run: folders of root's that others may change, and the umask

fresh_home
mkdir -m 0775 "$work/grouphome"
check "root's own run in a 0775 home of root's: refused, nothing made there" "$(refused pc)|" \
  "$(ip netns exec "$WAKER" env -u XDG_CONFIG_HOME HOME="$work/grouphome" timeout 20 "$program" \
       -l "$WAKEE_IP" -s pc 2>&1)|$(ls -A "$work/grouphome")"
mkdir -m 0755 "$work/roothome0"
out=$(umask 000 && ip netns exec "$WAKER" env -u XDG_CONFIG_HOME HOME="$work/roothome0" \
  timeout 20 "$program" -l "$WAKEE_IP" -s pc 2>&1)
check "umask 000: the folders root makes are root's alone" "$(found)|700 700" \
  "$out|$(stat -c %a "$work/roothome0/.config" "$work/roothome0/.config/korvu" | paste -sd ' ')"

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
# Sparse files: 100 MB, and 2 GiB, more than the run's address space may hold.
for size in 100M 2G; do
  rm -f "$records"
  truncate -s "$size" "$records"
  check "a $size korvu.ini: -w reads it as missing" "IP Address not found in saved data for pc !" \
    "$(as_root -w pc)"
  check "a $size korvu.ini: a save is refused" "$(refused pc)" "$(as_root -l "$WAKEE_IP" -s pc)"
done

# A user-dirs.dirs of one 64 MiB line is no user-dirs.dirs at all: the shortcut goes to
# ~/Desktop, and korvu's peak memory stays within a few MiB of a run without the file.
peak_kib() {
  /usr/bin/time -f %M ip netns exec "$WAKER" env -u XDG_CONFIG_HOME -u XDG_DESKTOP_DIR \
    HOME="$home" "$program" -l "$WAKEE_IP" -s pc -i 2>&1 > /dev/null | tail -1
}
fresh_home
plain=$(peak_kib)
fresh_home
{ head -c $((64 * 1024 * 1024 - 1)) /dev/zero | tr '\0' '#' && echo; } > "$home/.config/user-dirs.dirs"
chown 65534:65534 "$home/.config/user-dirs.dirs"
huge=$(peak_kib)
check "a user-dirs.dirs of one 64 MiB line: ignored, the peak within 4 MiB of a run without it" \
  "Wake up pc.desktop Wake up pc.lnk|yes" "$(ls "$home/Desktop" | paste -sd ' ')|$(
    [ $((huge - plain)) -lt 4096 ] && echo yes || echo "no: $plain KiB without, $huge KiB with")"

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

# A user holding their own lock file makes a save give up after a short while, not hang.
fresh_home
as_root -l "$WAKEE_IP" -s pc > /dev/null
setpriv --reuid=65534 --regid=65534 --clear-groups flock "$records.lock" sleep 60 &
HOLDER=$!
sleep 0.3
check "root's save while the user holds the lock: refused in time, the file unchanged" \
  "$(refused second)|1" "$(as_root -l "$WAKEE_IP" -s second)|$(grep -c '^\[' "$records")"
check "the user's own save while another of theirs holds the lock: refused in time" \
  "$(refused second)" "$(ip netns exec "$WAKER" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u XDG_CONFIG_HOME HOME="$home" timeout 20 "$bin/korvu" -l "$WAKEE_IP" -s second 2>&1)"
kill "$HOLDER" 2> /dev/null
HOLDER=""

checks_end
