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
