# The checks of the end-to-end scripts, in the TAP style: "ok - TOPIC: NAME" or "not ok" with
# a diff of what was expected and what came. Sourced after TOPIC is set; checks_end ends the
# script with the tally.
failures=0

check() {
  local name=$1 expected=$2 actual=$3
  if [ "$expected" = "$actual" ]; then
    echo "ok - $TOPIC: $name"
  else
    echo "not ok - $TOPIC: $name"
    diff <(printf '%s' "$expected") <(printf '%s' "$actual") | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

checks_end() {
  if [ "$failures" -ne 0 ]; then
    echo "$TOPIC: $failures check(s) failed"
    exit 1
  fi
  echo "$TOPIC: all checks passed"
}

# shellcheck source=login.sh
. "$(dirname "${BASH_SOURCE[0]}")/login.sh"

# How every end-to-end script starts: it needs root, for network namespaces, or it says it is
# skipped and ends; root's korvu runs are then root's own, whoever called the script, but where
# a case names a caller. With NAME, it makes the script's work folder $work
# (/tmp/korvu-NAME.XXXXXX, 0755, so that the users the tests take on may enter it).
#   e2e_start [NAME]
e2e_start() {
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: the end-to-end tests need root to make network namespaces"
    exit 0
  fi
  login_own_run
  if [ -n "${1:-}" ]; then
    work=$(mktemp -d "/tmp/korvu-$1.XXXXXX") && chmod 0755 "$work"
  fi
}
