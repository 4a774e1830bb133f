#!/usr/bin/env bash
# Renders the README's pictures of the Windows build, run under Wine, into
# docs/screenshots/windows-*.png: the tray menu, the main window during a focus
# phase with the phase's notice, the settings window and the About box. Runs
# on a private Xvfb with a temporary Wine prefix whose default is a virtual
# desktop: there Wine draws the windows' frames and a taskbar with the
# notification area, as Windows does.
# Usage: scripts/screenshots-win.sh [path/to/Zestwatch.exe]
#        (default: build-win/bin/Zestwatch.exe, made by scripts/test-win.sh)
# Needs: wine fonts-wine Xvfb xdotool x11-utils imagemagick
#        (scripts/install-deps.sh shots).
# shellcheck disable=SC2154  # geometry assigns <prefix>x, y, w and h
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$(realpath "${1:-build-win/bin/Zestwatch.exe}")"
[ -f "$exe" ] || { echo "screenshots-win: $exe is not built" >&2; exit 2; }
source scripts/screenshots-common.sh

start_xvfb
export WINEPREFIX="$tmp/wineprefix" WINEDEBUG=-all
unset WINEARCH WINESERVER WINELOADER
# The prefix is this script's alone: whatever still runs in it ends first.
stop_extra() { wineserver -k 2>/dev/null || true; }
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1280x800 /f >/dev/null 2>&1
# Wine's own stand-ins for the Windows fonts (Tahoma; Marlett draws the caption
# buttons). Debian's Wine ships them but does not look for them, so without
# these links the captions fall back to a Linux font and the caption buttons
# show letters.
fonts="$(dirname "$(command -v wine)")/../share/wine/fonts"
for font in "$fonts"/*.ttf; do
  [ -e "$font" ] && ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done
appdata="$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')"
preset_settings "$(winepath -u "$appdata" 2>/dev/null)/Zestwatch/settings.json"
wineserver -w

wine "$exe" >/dev/null 2>&1 &
pids+=($!)

# Wine's windows in the virtual desktop are X windows inside the desktop's.
desktop_id() { xdotool search --name '^shell - Wine desktop$' 2>/dev/null | head -1; }
until_ok "the Wine desktop" desktop_id
desktop="$(desktop_id)"
children() { xwininfo -tree -id "$desktop" | grep -E '^ {5}0x'; }
# The taskbar: explorer's full-width window at the bottom of the desktop.
taskbar_id() {
  local id
  id="$(children | awk '/explorer.exe/ && $0 ~ / 1280x[0-9]+\+0\+/ {print $1; exit}')"
  [ -n "$id" ] && echo "$id"
}
until_ok "the taskbar" taskbar_id
taskbar="$(taskbar_id)"
eval "$(geometry "$taskbar" t)"
# The tray icon: what differs from the taskbar's face at its right end.
icon_box() {
  import -window root -crop "120x$((th - 2))+$((tw - 120))+$((ty + 1))" +repage "$tmp/tray.png"
  convert "$tmp/tray.png" -trim -format '%w %h %X %Y\n' info:
}
icon_seen() { read -r w h _ _ < <(icon_box) && [ "$w" -ge 8 ] && [ "$w" -le 40 ] && [ "$h" -ge 8 ]; }
until_ok "the tray icon" icon_seen
read -r iw ih ix iy < <(icon_box)
icon_x=$((tw - 120 + ix + iw / 2)) icon_y=$((ty + 1 + iy + ih / 2))
click_icon() { xdotool mousemove "$icon_x" "$icon_y" click "$1"; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
gone() { ! viewable "$1"; }
# The tray menu: the program's tall window without a title.
menu_id() {
  local w
  for w in $(children | awk '/has no name.*zestwatch.exe/ {print $1}'); do
    viewable "$w" || continue
    eval "$(geometry "$w" c)"
    if [ "$ch" -gt 100 ]; then echo "$w"; return 0; fi
  done
  return 1
}
# A window's picture, Wine's frame included; settles first (one repaint).
shoot() { sleep 0.5; import -window "$1" "$2"; }
# Clicks the tray icon until the program's answer shows (a click made while
# explorer takes the focus back from a closed menu can go unheard).
click_icon_until() {
  local button="$1" what="$2"; shift 2
  for _ in 1 2 3; do
    click_icon "$button"
    for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  done
  echo "screenshots-win: timed out waiting for $what" >&2
  exit 1
}
# Presses keys in a window. Without a window manager nothing gives Wine's
# windows the X focus, and a key that reaches the desktop's window is not
# passed on to another program's window: the window takes the focus first.
keys_to() {
  timeout 5 xdotool windowfocus --sync "$1"
  shift
  xdotool key --delay 40 "$@"
}
# Opens the tray menu; the pointer leaves the icon, so that no tip covers the
# menu.
open_menu() {
  click_icon_until 3 "the tray menu" menu_id
  xdotool mousemove 640 300
}
# Opens the tray menu and picks the item that many Down presses away.
menu_pick() {
  open_menu
  # shellcheck disable=SC2046  # one Down per step
  keys_to "$(menu_id)" $(printf 'Down %.0s' $(seq "$1")) Return
}

# 1. The tray menu, its first item under the keyboard, with the taskbar's end
# below it.
open_menu
menu="$(menu_id)"
keys_to "$menu" Down
eval "$(geometry "$menu" m)"
x0=$((mx - 16)); [ $x0 -lt 0 ] && x0=0
sleep 0.5
import -window root -crop "$((tw - x0))x$((ty + th - my + 16))+${x0}+$((my - 16))" +repage \
  "$out/windows-tray-menu.png"
keys_to "$menu" Escape
until_ok "the menu closed" gone "$menu"

# 2. The main window during a focus phase: its button starts the phase; the
# phase's notice, pictured too, is answered.
click_icon_until 1 "the main window" shown Zestwatch
main="$(titled Zestwatch)"
eval "$(geometry "$main" w)"
xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 1
until_ok "the focus notice" notice_id "$main"
shoot "$(notice_id "$main" | head -1)" "$out/windows-focus-notice.png"
keys_to "$(notice_id "$main" | head -1)" Return
notice_gone() { [ -z "$(notice_id "$main")" ]; }
until_ok "the notice answered" notice_gone
let_the_phase_run
shoot "$main" "$out/windows-main-window-focus.png"
click_icon_until 1 "the main window hidden" gone "$main"

# 3. The settings window (the seventh item: Settings).
menu_pick 7
until_ok "the settings window" shown Settings
settings="$(titled Settings)"
shoot "$settings" "$out/windows-settings-window.png"
keys_to "$settings" Escape
until_ok "the settings window closed" gone "$settings"

# 4. The About box (the first item).
menu_pick 1
until_ok "the About box" shown Information
shoot "$(titled Information)" "$out/windows-about-box.png"

finish "$out"/windows-{tray-menu,main-window-focus,focus-notice,settings-window,about-box}.png
