# Shared by scripts/screenshots.sh and scripts/screenshots-win.sh (sourced,
# not run): a temporary folder, a private Xvfb, bounded waits, window geometry,
# the focus phase's notice, the settings file both builds start from, and the
# README's image clean-up.
# Every process a script starts goes into pids[]; on exit the script's own
# stop_extra (when defined) runs first, then those processes end, last first.
# shellcheck shell=bash
out=docs/screenshots
mkdir -p "$out"
tmp="$(mktemp -d /tmp/zestwatch-shots-XXXXXX)"
pids=()
cleanup() {
  if declare -F stop_extra >/dev/null; then stop_extra; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A private X display of 1280x800; sets DISPLAY.
start_xvfb() {
  local fd
  exec {fd}>"$tmp/display"
  Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  exec {fd}>&-
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  [ -s "$tmp/display" ] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -1 "$tmp/display")"
  export DISPLAY
}

# Polls a command until it succeeds (20 s at most).
until_ok() {
  local what="$1"; shift
  for _ in $(seq 400); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "screenshots: timed out waiting for $what" >&2
  exit 1
}

# A shown window by its whole title, and whether there is one.
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [ -n "$(titled "$1")" ]; }

# Prints a window's absolute position and size as shell assignments to
# <prefix>x, <prefix>y, <prefix>w and <prefix>h, for eval.
geometry() {
  xwininfo -id "$1" | awk -v p="$2" '/Absolute upper-left X/{print p"x="$4}
    /Absolute upper-left Y/{print p"y="$4} /Width:/{print p"w="$2} /Height:/{print p"h="$2}'
}

# The phase's notice: a shown window titled "Focus Time" other than the main
# window (id $1), which takes the phase's name as its title too.
notice_id() { xdotool search --onlyvisible --name '^Focus Time$' 2>/dev/null | grep -vx "$1"; }

# Lets the focus phase count down a few seconds after its notice was
# answered, then moves the pointer off the main window's button (no hover
# highlight in the picture).
let_the_phase_run() {
  sleep 3.2
  xdotool mousemove 1000 700
}

# The settings both builds start from: a long focus phase, so that the
# pictures show a count-down well under way, and the hot corner on.
preset_settings() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<'JSON'
{ "TApplication": { "MainZestwatch": {
  "winkey": "VK_LWIN", "hot_corner_active": "True", "prevent_sleep": "False",
  "run_on_startup": "False", "focus_time": "25", "short_break": "5", "long_break": "15",
  "hot_corner_size": "20", "hot_corner_delay": "200" } } }
JSON
}

# Clean images for the README (metadata stripped, best compression), then
# the list of what was written.
finish() {
  local f
  for f in "$@"; do convert "$f" -strip -define png:compression-level=9 "$f"; done
  ls -l "$@"
}
