#!/usr/bin/env bash
# The Ansible example against real wakers: two subnets, each a waker and a wakee in network
# namespaces of the test's own, and a control namespace that reaches each waker over a
# management link of its own. Each waker runs an OpenSSH server of the test's own (its own
# configuration, host key, authorized key and PID file, root's home a tmpfs of its own, so
# that each keeps its own records); ansible-playbook runs the example's playbooks from the
# control namespace over SSH. Nothing is sent outside these namespaces, and everything is
# removed at the end.
#   tests/e2e/ansible.sh build/native/korvu build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
receiver=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
TOPIC=ansible
# shellcheck source=checks.sh
. "$here/checks.sh"

e2e_start ansible
n=$(($$ % 200 + 20))
tag=korvu-ans-$$
spaces=()
sshd_pids=()
# Ends every process in a waker's namespace: its OpenSSH server and the sessions it serves.
waker_down() {
  local pids
  pids=$(ip netns pids "$tag-waker-$1" 2> /dev/null)
  [ -n "$pids" ] && kill $pids 2> /dev/null
  return 0
}
cleanup() {
  waker_down a
  waker_down b
  for pid in "${sshd_pids[@]}"; do wait "$pid" 2> /dev/null; done
  for space in "${spaces[@]}"; do ip netns del "$space" 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Joins two namespaces by a veth pair, each end with the address given (/24): link A B IP_A IP_B
links=0
link() {
  local a=kv$$-$links b=kw$$-$links
  links=$((links + 1))
  ip link add "$a" netns "$1" type veth peer name "$b" netns "$2" &&
    ip -n "$1" addr add "$3/24" dev "$a" && ip -n "$2" addr add "$4/24" dev "$b" &&
    ip -n "$1" link set "$a" up && ip -n "$2" link set "$b" up
}
space() { ip netns add "$tag-$1" && ip -n "$tag-$1" link set lo up && spaces+=("$tag-$1"); }
for name in control waker-a wakee-a waker-b wakee-b; do space "$name"; done
# The subnets 10.81.N.0/24 and 10.82.N.0/24; the management links 10.83.N.0/24, 10.84.N.0/24.
link "$tag-waker-a" "$tag-wakee-a" "10.81.$n.1" "10.81.$n.2"
link "$tag-waker-b" "$tag-wakee-b" "10.82.$n.1" "10.82.$n.2"
link "$tag-control" "$tag-waker-a" "10.83.$n.1" "10.83.$n.2"
link "$tag-control" "$tag-waker-b" "10.84.$n.1" "10.84.$n.2"
ip -n "$tag-wakee-a" link set "kw$$-0" address 02:0a:00:00:00:0a
ip -n "$tag-wakee-b" link set "kw$$-1" address 02:0b:00:00:00:0b

# The key the control machine logs in with, each waker's host key, and korvu where root's
# home, hidden on the wakers, does not hide it.
mkdir -m 0700 "$work/keys" "$work/bin"
ssh-keygen -q -t ed25519 -N '' -C control -f "$work/keys/control"
cp "$program" "$work/bin/korvu"
for waker in a b; do
  ssh-keygen -q -t ed25519 -N '' -C "waker-$waker" -f "$work/keys/host-$waker"
done
printf '10.83.%s.2 %s\n10.84.%s.2 %s\n' "$n" "$(cut -d' ' -f1,2 "$work/keys/host-a.pub")" \
  "$n" "$(cut -d' ' -f1,2 "$work/keys/host-b.pub")" > "$work/keys/known_hosts"
# Starts the OpenSSH server of waker a or b on its management address: sshd_start a|b
sshd_start() {
  local waker=$1 address
  [ "$waker" = a ] && address=10.83.$n.2 || address=10.84.$n.2
  cat > "$work/sshd-$waker.conf" << CONF
ListenAddress $address
HostKey $work/keys/host-$waker
AuthorizedKeysFile $work/keys/control.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $work/sshd-$waker.pid
Subsystem sftp /usr/lib/openssh/sftp-server
CONF
  # root's home and /run (with the privilege separation folder) of the waker's own
  ip netns exec "$tag-waker-$waker" unshare --mount --propagation private sh -c '
    mount -t tmpfs -o mode=0700 tmpfs /root && mount -t tmpfs -o mode=0755 tmpfs /run &&
      mkdir -m 0755 /run/sshd && exec /usr/sbin/sshd -D -e -f "$0"' "$work/sshd-$waker.conf" \
    2> "$work/sshd-$waker.log" &
  sshd_pids+=($!)
  for _ in $(seq 100); do
    ip netns exec "$tag-control" timeout 1 bash -c "echo > /dev/tcp/$address/22" 2> /dev/null &&
      return 0
    sleep 0.05
  done
  echo "sshd of waker-$waker did not start:" && cat "$work/sshd-$waker.log"
  return 1
}
sshd_start a && sshd_start b || exit 1

# The example's inventory, as an administrator would fill it in for these two subnets.
cat > "$work/inventory.yml" << INVENTORY
wakers:
  vars:
    korvu: $work/bin/korvu
    ansible_user: root
    ansible_python_interpreter: /usr/bin/python3
    ansible_ssh_private_key_file: $work/keys/control
    ansible_ssh_common_args: -o UserKnownHostsFile=$work/keys/known_hosts -o StrictHostKeyChecking=yes
  children:
    subnet_a:
      hosts:
        waker-a: {ansible_host: 10.83.$n.2}
      vars:
        computers: {pc-a: 10.81.$n.2, ghost: 10.81.$n.99}
    subnet_b:
      hosts:
        waker-b: {ansible_host: 10.84.$n.2}
      vars:
        computers: {pc-b: 10.82.$n.2}
INVENTORY
playbook() {
  ip netns exec "$tag-control" env ANSIBLE_HOME="$work/ansible" ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" \
    ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_SSH_CONTROL_PATH_DIR="$work/ansible/cp" \
    timeout 120 ansible-playbook -i "$work/inventory.yml" "$root/examples/ansible/$1" "${@:2}" 2>&1
}
# What arrives at each wakee while the playbook wakes: "a: REPORT|b: REPORT" (or nothing).
wake_and_listen() {
  local wakee
  for wakee in a b; do
    rm -f "$work/ready-$wakee"
    ip netns exec "$tag-wakee-$wakee" "$receiver" 7 8 "$work/ready-$wakee" > "$work/report-$wakee" &
    eval "listener_$wakee=\$!"
  done
  for _ in $(seq 100); do [ -e "$work/ready-a" ] && [ -e "$work/ready-b" ] && break; sleep 0.05; done
  OUT=$(playbook wake.yml "$@")
  STATUS=$?
  wait "$listener_a" "$listener_b"
  REPORT="a: $(grep -E '^(to|mac|nothing)' "$work/report-a" | paste -sd ' ')|b: $(
    grep -E '^(to|mac|nothing)' "$work/report-b" | paste -sd ' ')"
}

out=$(playbook save.yml -e names=pc-a,pc-b)
check "save: each waker saves the computer of its subnet" "0|ok=1 changed=1 failed=0|ok=1 changed=1 failed=0" \
  "$?|$(sed -nE 's/^waker-a +: (ok=[0-9]+ +changed=[0-9]+) +unreachable=0 +(failed=[0-9]+).*/\1 \2/p' <<< "$out" | tr -s ' ')|$(
    sed -nE 's/^waker-b +: (ok=[0-9]+ +changed=[0-9]+) +unreachable=0 +(failed=[0-9]+).*/\1 \2/p' <<< "$out" | tr -s ' ')"
[ "$failures" -eq 0 ] || printf '%s\n' "$out" | sed 's/^/    /'

wake_and_listen -e names=pc-a
check "wake pc-a: waker-a sends it to subnet a's broadcast address, nothing reaches subnet b" \
  "0|1|a: to 10.81.$n.255:7 mac 02:0A:00:00:00:0A|b: nothing" \
  "$STATUS|$(grep -c '"msg": "pc-a: sent by waker-a"' <<< "$OUT")|$REPORT"
wake_and_listen -e names=pc-b
check "wake pc-b: waker-b sends it to subnet b's broadcast address, nothing reaches subnet a" \
  "0|1|a: nothing|b: to 10.82.$n.255:7 mac 02:0B:00:00:00:0B" \
  "$STATUS|$(grep -c '"msg": "pc-b: sent by waker-b"' <<< "$OUT")|$REPORT"
wake_and_listen -e names=ghost
check "a name its waker never saved: fails with korvu's own line, nothing sent" \
  "2|1|a: nothing|b: nothing" \
  "$STATUS|$(grep -c '"msg": "ghost on waker-a: IP Address not found in saved data for ghost !"' <<< "$OUT")|$REPORT"
out=$(playbook wake.yml -e names=pc-a,nowhere)
check "a name that no waker holds: fails, and says which" "2|1" \
  "$?|$(grep -c '"msg": "no waker holds nowhere"' <<< "$out")"

waker_down b
wait "${sshd_pids[1]}" 2> /dev/null
wake_and_listen -e names=pc-a,pc-b
check "waker-b unreachable: fails and names it; waker-a still wakes pc-a" \
  "4|1|1|a: to 10.81.$n.255:7 mac 02:0A:00:00:00:0A|b: nothing" \
  "$STATUS|$(grep -c '^fatal: \[waker-b\]: UNREACHABLE!' <<< "$OUT")|$(
    grep -c '"msg": "pc-a: sent by waker-a"' <<< "$OUT")|$REPORT"

checks_end
