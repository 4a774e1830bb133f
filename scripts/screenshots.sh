#!/usr/bin/env bash
# Renders the README's pictures of the built program into docs/screenshots/:
# the tray menu, the main window during a focus phase, the settings window and
# the About box. Runs on a private Xvfb with openbox (window frames), trayer
# (the tray) and a private session bus, with temporary XDG folders.
# Usage: scripts/screenshots.sh [path/to/zestwatch]   (default: build/bin/zestwatch)
# Needs: Xvfb openbox trayer xdotool x11-utils imagemagick dbus.
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$(realpath "${1:-build/bin/zestwatch}")"
out=docs/screenshots
[ -x "$exe" ] || { echo "screenshots: $exe is not built" >&2; exit 2; }
mkdir -p "$out"

tmp="$(mktemp -d /tmp/zestwatch-shots-XXXXXX)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

exec {fd}>"$tmp/display"
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$tmp/display")"
mkdir -m 700 "$tmp/config" "$tmp/runtime" "$tmp/home"
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp/home"
export QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY SESSION_MANAGER
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

# Polls a command until it succeeds (20 s at most).
until_ok() {
  local what="$1"; shift
  for _ in $(seq 400); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "screenshots: timed out waiting for $what" >&2
  exit 1
}

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
until_ok "openbox" xprop -root -notype _NET_SUPPORTING_WM_CHECK
until_ok "openbox's window" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
  --tint 0xdddddd --transparent true --alpha 0 >/dev/null 2>&1 &
pids+=($!)
until_ok "trayer" xdotool search --class trayer

# A long focus phase, so the picture shows a count-down well under way.
mkdir -p "$XDG_CONFIG_HOME/zestwatch"
cat >"$XDG_CONFIG_HOME/zestwatch/settings.json" <<'JSON'
{ "TApplication": { "MainZestwatch": {
  "winkey": "VK_LWIN", "hot_corner_active": "True", "prevent_sleep": "False",
  "run_on_startup": "False", "focus_time": "25", "short_break": "5", "long_break": "15",
  "hot_corner_size": "20", "hot_corner_delay": "200" } } }
JSON

"$exe" >/dev/null 2>"$tmp/stderr" &
pids+=($!)

# The program's windows: the tray icon is the smallest, the menu the one with
# override-redirect set.
visible() { xdotool search --onlyvisible --class zestwatch 2>/dev/null || true; }
icon_id() {
  local w
  for w in $(visible); do
    read -r width height < <(xwininfo -id "$w" | awk '/Width:/{w=$2}/Height:/{h=$2}END{print w, h}')
    if [ "$width" -le 64 ] && [ "$height" -le 64 ]; then echo "$w"; return 0; fi
  done
  return 1
}
menu_id() {
  local w
  for w in $(visible); do
    if xwininfo -id "$w" | grep -q "Override Redirect State: yes" &&
       [ "$(xwininfo -id "$w" | awk '/Height:/{print $2}')" -gt 100 ]; then
      echo "$w"; return 0
    fi
  done
  return 1
}
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [ -n "$(titled "$1")" ]; }
# A window with its openbox frame.
shoot() { import -window "$1" -frame "$2"; }
# A clean image for the README: 8-bit palette where it fits.
small() { convert "$1" -strip -define png:compression-level=9 "$1"; }

until_ok "the tray icon" icon_id
icon="$(icon_id)"
sleep 1  # the tray host repaints its panel after a dock
click_icon() { xdotool mousemove --window "$icon" 8 8 click "$1"; sleep 0.6; }

# 1. The tray menu, with the panel above it.
click_icon 3
until_ok "the tray menu" menu_id
menu="$(menu_id)"
eval "$(xwininfo -id "$menu" | awk '/Absolute upper-left X/{print "mx="$4}/Absolute upper-left Y/{print "my="$4}/Width:/{print "mw="$2}/Height:/{print "mh="$2}')"
x0=$((mx - 16)); [ $x0 -lt 0 ] && x0=0
right=$((mx + mw + 16)); [ $right -gt 1280 ] && right=1280
bottom=$((my + mh + 16))
# Hover the first item so the picture shows a highlighted entry.
xdotool key Down
sleep 0.3
import -window root -crop "$((right - x0))x${bottom}+${x0}+0" +repage "$out/tray-menu.png"
xdotool key Escape
until_ok "the menu closed" sh -c "! xwininfo -id $menu | grep -q IsViewable"

# 2. The main window during a focus phase.
click_icon 1
until_ok "the main window" shown Zestwatch
main="$(titled Zestwatch)"
eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/{print "wx="$4}/Absolute upper-left Y/{print "wy="$4}/Width:/{print "ww="$2}/Height:/{print "wh="$2}')"
xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
# The phase's notice (the main window takes the phase's name as its title too).
notice_id() { xdotool search --onlyvisible --name '^Focus Time$' 2>/dev/null | grep -vx "$main"; }
until_ok "the focus notice" notice_id
sleep 0.5
shoot "$(notice_id | head -1)" "$out/focus-notice.png"
xdotool windowactivate --sync "$(notice_id | head -1)" key Return
until_ok "the notice answered" sh -c "! xwininfo -id $(notice_id | head -1) | grep -q IsViewable"
sleep 3.2
xdotool mousemove 1000 700  # no hover highlight on the button
sleep 0.3
shoot "$main" "$out/main-window-focus.png"
click_icon 1
until_ok "the main window hidden" sh -c "! xdotool search --onlyvisible --name '^Zestwatch\$' | grep -q ."

# 3. The settings window (Down x7 from a fresh menu: Settings).
click_icon 3
until_ok "the tray menu" menu_id
xdotool key --delay 30 Down Down Down Down Down Down Down Return
until_ok "the settings window" shown Settings
sleep 0.5
shoot "$(titled Settings)" "$out/settings-window.png"
xdotool windowclose "$(titled Settings)" 2>/dev/null || xdotool key --window "$(titled Settings)" Escape
sleep 0.5

# 4. The About box (Down x1: About).
click_icon 3
until_ok "the tray menu" menu_id
xdotool key --delay 30 Down Return
until_ok "the About box" shown Information
sleep 0.5
shoot "$(titled Information)" "$out/about-box.png"

for f in "$out"/*.png; do small "$f"; done
ls -l "$out"
