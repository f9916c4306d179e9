# korvu.exe under Wine for the end-to-end tests. Wine's own lines on standard error ("wine:
# ...": a prefix made, or a crash of one of its 64-bit helper processes, seen now and then
# under qemu) are not korvu's and are left out; when Wine fails before korvu.exe printed
# anything, the run is made once more, and said so. Sourced; WINE_RUN is scripts/wine-run.

# Runs korvu.exe (the first argument) with the rest under Wine in WINEPREFIX; prints what it
# printed, without carriage returns, and the rest of its standard error on standard error.
wine_korvu() {
  local out errors
  out=$(mktemp) errors=$(mktemp)
  "$WINE_RUN" "$@" > "$out" 2> "$errors"
  if [ ! -s "$out" ] && grep -q '^wine: ' "$errors"; then
    echo "note: Wine failed before korvu.exe printed ($(grep -m1 '^wine: ' "$errors")); again" >&2
    "$WINE_RUN" "$@" > "$out" 2> "$errors"
  fi
  tr -d '\r' < "$out"
  grep -v '^wine: ' "$errors" >&2
  rm -f "$out" "$errors"
}
