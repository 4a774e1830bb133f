#!/usr/bin/env bash
# Renders the README's pictures of the built program into docs/screenshots/:
# the tray menu, the main window during a focus phase, the settings window and
# the About box. Runs on a private Xvfb with openbox (window frames), trayer
# (the tray) and a private session bus, with temporary XDG folders.
# Usage: scripts/screenshots.sh [path/to/zestwatch]   (default: build/bin/zestwatch)
# Needs: Xvfb openbox trayer xdotool x11-utils imagemagick dbus.
# shellcheck disable=SC2154  # geometry assigns <prefix>x, y, w and h
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$(realpath "${1:-build/bin/zestwatch}")"
[ -x "$exe" ] || { echo "screenshots: $exe is not built" >&2; exit 2; }
source scripts/screenshots-common.sh

start_xvfb
mkdir -m 700 "$tmp/config" "$tmp/runtime" "$tmp/home"
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp/home"
export QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY SESSION_MANAGER
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
until_ok "openbox" xprop -root -notype _NET_SUPPORTING_WM_CHECK
until_ok "openbox's window" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
  --tint 0xdddddd --transparent true --alpha 0 >/dev/null 2>&1 &
pids+=($!)
until_ok "trayer" xdotool search --class trayer

preset_settings "$XDG_CONFIG_HOME/zestwatch/settings.json"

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
# A window with its openbox frame.
shoot() { import -window "$1" -frame "$2"; }

until_ok "the tray icon" icon_id
icon="$(icon_id)"
sleep 1  # the tray host repaints its panel after a dock
click_icon() { xdotool mousemove --window "$icon" 8 8 click "$1"; sleep 0.6; }

# 1. The tray menu, with the panel above it.
click_icon 3
until_ok "the tray menu" menu_id
menu="$(menu_id)"
eval "$(geometry "$menu" m)"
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
eval "$(geometry "$main" w)"
xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
until_ok "the focus notice" notice_id "$main"
sleep 0.5
shoot "$(notice_id "$main" | head -1)" "$out/focus-notice.png"
xdotool windowactivate --sync "$(notice_id "$main" | head -1)" key Return
until_ok "the notice answered" sh -c "! xwininfo -id $(notice_id "$main" | head -1) | grep -q IsViewable"
let_the_phase_run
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

finish "$out"/{tray-menu,main-window-focus,focus-notice,settings-window,about-box}.png
