#!/usr/bin/env bash
# End-to-end tests of korvu.exe under Wine in the ANSI code pages that Windows uses: 1252, and
# the double-byte 932 (Japanese), 936 (Simplified Chinese), 949 (Korean) and 950 (Traditional
# Chinese), where the second byte of a character may be 0x5C (\) or 0x7C (|). Wine takes its
# code page from the locale; each is compiled with localedef into the test's own folder and
# named with LOCPATH, so nothing is installed on the machine. Names are typed in UTF-8 and
# reach korvu.exe in the code page; what it prints is read back through iconv. The program
# runs in a waker namespace of the test's own and wakes a wakee in another.
#   tests/e2e/code_pages.sh build/win32/korvu.exe build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
receiver=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
TOPIC="code pages"
# shellcheck source=checks.sh
. "$here/checks.sh"
# shellcheck source=wine.sh
. "$here/wine.sh"

e2e_start codepages
export WINEPREFIX=$work/prefix WINE_RUN=$root/scripts/wine-run
cleanup() {
  [ -n "${WAKER:-}" ] && ip netns exec "$WAKER" wineserver -k 2> /dev/null
  netns_delete
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

netns_create codepages
home=$work/home
desktop=$home/Desktop
mkdir -p "$desktop" "$work/locales"
mac=$(tr -d : <<< "$WAKEE_MAC")
found() { printf 'MAC Address for %s : %s' "$WAKEE_IP" "$mac"; }

# korvu.exe in the waker's namespace, in the locale LOCALE; prints what it printed, in UTF-8.
korvu() {
  ip netns exec "$WAKER" env HOME="$home" LOCPATH="$work/locales" LC_ALL="$LOCALE" \
    bash -c "$(declare -f wine_korvu); wine_korvu \"\$@\"" korvu "$program" "$@" 2> /dev/null |
    iconv -f "$CHARSET" -t UTF-8
}
# Opens a file through Windows' shell (wine start), as a double-click does, and waits for what
# it started.
shell_open() {
  ip netns exec "$WAKER" env HOME="$home" LOCPATH="$work/locales" LC_ALL="$LOCALE" \
    "$WINE_RUN" start /wait /unix "$1" > "$work/start.out" 2>&1
}
expected_report() {
  printf 'to %s:7\nlength 126\nmac %s\n' "$BROADCAST" "$WAKEE_MAC"
}
# The shortcut's target, description and arguments, as lnkinfo reads them back.
link_settings() {
  lnkinfo "$1" 2> /dev/null | grep -E '^\s+(Local path|Description|Command line arguments)' |
    sed -E 's/^\s+//; s/\s+:/ :/'
}
target="Z:$(tr / '\\' <<< "$program")"

# Each code page: its locale and iconv's name for it; a name whose second byte is 0x5C, one
# whose second byte is 0x7C (in code pages that have such characters; else names of their
# script), the first character of the first name, and a character of two bytes there (one
# byte in 1252).
pages=(
  "1252 en_US.UTF-8 CP1252 Müller Ærøskøbing M é"
  "932 ja_JP.UTF-8 CP932 十 ポート 十 表"
  "936 zh_CN.UTF-8 CP936 乗車 億元 乗 中"
  "949 ko_KR.UTF-8 CP949 한국 서울 한 한"
  "950 zh_TW.UTF-8 CP950 許家 四樓 許 許"
)

for page in "${pages[@]}"; do
  read -r cp LOCALE CHARSET first second lead wide <<< "$page"
  if ! localedef -i "${LOCALE%.UTF-8}" -f UTF-8 "$work/locales/$LOCALE" > /dev/null 2>&1; then
    echo "not ok - $TOPIC: $cp: localedef could not compile $LOCALE"
    failures=$((failures + 1))
    continue
  fi
  rm -rf "${desktop:?}/"*
  for name in "$first" "$second"; do
    bytes=$(printf '%s' "$name" | iconv -f UTF-8 -t "$CHARSET" | xxd -p)
    out=$(korvu -l "$WAKEE_IP" -s "$name" -i)
    check "$cp: $name ($bytes): saved, and its shortcut made" "$(found)|Wake up $name.lnk" \
      "$out|$(cd "$desktop" && ls -d "Wake up $name.lnk")"
    check "$cp: $name: the shortcut's target, description and arguments" \
      "Local path : $target
Description : Wake up $name
Command line arguments : -w \"$name\"" "$(link_settings "$desktop/Wake up $name.lnk")"
    receiver_start "$receiver" "$work/report"
    out=$(korvu -w "$name")
    wait "$RECEIVER_PID"
    check "$cp: $name: -w wakes it" "Sent wakeup call to $name...
$(expected_report)" "$out
$(grep -Ev '^(from|bytes) ' "$work/report")"
  done
  receiver_start "$receiver" "$work/report"
  shell_open "$desktop/Wake up $first.lnk"
  wait "$RECEIVER_PID"
  check "$cp: $first: the shortcut opened through the shell wakes it" "$(expected_report)" \
    "$(grep -Ev '^(from|bytes) ' "$work/report")"

  # A real backslash after a character whose second byte may be one: no shortcut, and nothing
  # in the folder that the backslash would lead into.
  rm -rf "${desktop:?}/"*
  mkdir "$desktop/Wake up $lead"
  out=$(korvu -l "$WAKEE_IP" -s "$lead\\x" -i)
  check "$cp: $lead\\x: saved, no shortcut, nothing in the folder 'Wake up $lead'" \
    "$(found)|Wake up $lead|" "$out|$(ls "$desktop")|$(ls -A "$desktop/Wake up $lead")"

  # The record name's bound is 199 bytes, whatever the characters.
  width=$(printf '%s' "$wide" | iconv -f UTF-8 -t "$CHARSET" | wc -c)
  fits=$(printf "$wide%.0s" $(seq $((199 / width))))
  [ $((199 % width)) -eq 0 ] || fits+=x
  long=$(printf "$wide%.0s" $(seq $((200 / width))))
  out=$(korvu -l "$WAKEE_IP" -s "$fits")
  check "$cp: a name of 199 bytes is saved" "$(found)|Sent wakeup call to $fits..." \
    "$out|$(korvu -w "$fits")"
  check "$cp: a name of 200 bytes is refused" "Value of -s is too long (at most 199 characters) !
$(found)" "$(korvu -l "$WAKEE_IP" -s "$long")"
done

checks_end
