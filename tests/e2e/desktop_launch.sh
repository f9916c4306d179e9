#!/usr/bin/env bash
# The shortcut on a real desktop: XFCE's (xfwm4, xfsettingsd, Thunar's daemon and xfdesktop,
# Debian's own) on Xvfb, as nobody, in a waker namespace and a session of the test's own.
# A double-click on the launcher of a user's korvu -i must put the wake-up call on the
# wakee's side with no dialog; a launcher that root rewrote for the user must make XFCE ask
# first and send nothing. A failing check leaves the screen as build/desktop_launch-N.xwd.
#   tests/e2e/desktop_launch.sh build/native/korvu build/native/wake_receiver
set -uo pipefail

program=$(realpath "$1")
receiver=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=netns.sh
. "$here/netns.sh"
# shellcheck source=session.sh
. "$here/session.sh"
TOPIC="desktop launch"
. "$here/checks.sh"

e2e_start

session_test_start desktop "$root" "$program" ||
  { echo "not ok - $TOPIC: the session did not start"; exit 1; }
work=$WORK home=$SESSION_HOME

# Only the files in the Desktop folder are drawn: no home, file system or trash icons.
settings=$home/.config/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$settings"
cat > "$settings/xfce4-desktop.xml" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="desktop-icons" type="empty">
    <property name="file-icons" type="empty">
      <property name="show-home" type="bool" value="false"/>
      <property name="show-filesystem" type="bool" value="false"/>
      <property name="show-trash" type="bool" value="false"/>
      <property name="show-removable" type="bool" value="false"/>
    </property>
  </property>
</channel>
XML
chown -R 65534:65534 "$home/.config"

as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s kidspc -i > /dev/null

exec 3> "$work/display"
as_user Xvfb -displayfd 3 -nolisten tcp -nolisten unix -screen 0 1024x768x24 \
  > "$work/xvfb.log" 2>&1 &
exec 3>&-
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
SESSION_ENV+=(DISPLAY=":$(cat "$work/display")")
# Waits up to 30 s for a window of the given name to be shown.
shown() {
  for _ in $(seq 300); do
    as_user xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 && { echo yes; return; }
    sleep 0.1
  done
  echo no
}
as_user xfwm4 --compositor=off > "$work/xfwm4.log" 2>&1 &
check "xfwm4 manages the screen" yes "$(shown '^Xfwm4$')"
as_user xfsettingsd --no-daemon > "$work/xfsettingsd.log" 2>&1 &
as_user thunar --daemon > "$work/thunar.log" 2>&1 &
as_user xfdesktop > "$work/xfdesktop.log" 2>&1 &
check "xfdesktop draws the desktop" yes "$(shown '^Desktop$')"
if [ "$failures" -ne 0 ]; then
  for log in "$work"/*.log; do echo "--- $log"; tail -n 5 "$log"; done
  as_user xwd -root -silent > "$root/build/desktop_launch-0.xwd" 2> /dev/null
  checks_end
fi
# Arranged by name, the launcher ("Wake up kidspc") comes first, before the .lnk beside it.
as_user xfdesktop --arrange
LAUNCHER_X=70 LAUNCHER_Y=45

dialog() { as_user xdotool search --onlyvisible --name '^Attention$' 2> /dev/null | head -1; }

# Double-clicks the launcher while the wakee listens, and tells what came of it: the
# receiver's report, or "nothing", and whether XFCE asked first. A click that finds the
# icon not yet drawn is repeated.
double_click() {
  local started asked=no
  RECEIVER_TIMEOUT=$1 receiver_start "$receiver" "$work/report" || return 1
  started=$SECONDS
  as_user xdotool mousemove "$LAUNCHER_X" "$LAUNCHER_Y" click --repeat 2 --delay 80 1
  while kill -0 "$RECEIVER_PID" 2> /dev/null; do
    [ -n "$(dialog)" ] && asked=yes
    if [ "$asked" = no ] && [ $((SECONDS - started)) -ge 5 ]; then
      as_user xdotool mousemove "$LAUNCHER_X" "$LAUNCHER_Y" click --repeat 2 --delay 80 1
      started=$SECONDS
    fi
    sleep 0.2
  done
  wait "$RECEIVER_PID"
  [ -n "$(dialog)" ] && asked=yes
  printf 'asked %s\n%s' "$asked" "$(grep -v '^from ' "$work/report")"
}

wakeup() {
  local mac=${WAKEE_MAC//:/} bytes=FFFFFFFFFFFF
  for _ in $(seq 20); do bytes+=$mac; done
  printf 'asked no\nto %s:7\nlength 126\nmac %s\nbytes %s' "$BROADCAST" "$WAKEE_MAC" "$bytes"
}

# Keeps the screen of a check that failed (the count of failures before it is given).
screen_on_failure() {
  [ "$failures" -gt "$1" ] &&
    as_user xwd -root -silent > "$root/build/desktop_launch-$2.xwd" 2> /dev/null
  return 0
}

before=$failures
check "a user's korvu -i: a double-click sends the wake-up call, and nothing asks first" \
  "$(wakeup)" "$(double_click 40)"
screen_on_failure "$before" 1

as_root timeout 20 "$work/moved/korvu" -l "$WAKEE_IP" -s kidspc -i > /dev/null
before=$failures
check "the launcher rewritten by root for the user: XFCE asks first, and nothing is sent" \
  "$(printf 'asked yes\nnothing')" "$(double_click 8)"
screen_on_failure "$before" 2
window=$(dialog)
[ -n "$window" ] && as_user xdotool windowactivate --sync "$window" key Escape 2> /dev/null

as_user timeout 20 "$work/korvu" -l "$WAKEE_IP" -s kidspc -i > /dev/null
before=$failures
check "saved again by the user: a double-click sends it again, and nothing asks" \
  "$(wakeup)" "$(double_click 40)"
screen_on_failure "$before" 3

checks_end
