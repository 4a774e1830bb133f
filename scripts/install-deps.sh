#!/usr/bin/env bash
# Installs the Debian 12 packages that the given package sets need, only those
# that are missing. Sets: build (the Linux program), test (every test suite),
# shots (the README's pictures: scripts/screenshots.sh and screenshots-win.sh).
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config qt6-base-dev libqt6dbus6 libx11-dev libxcb1-dev libxtst-dev
            libxi-dev libxss-dev libxrandr-dev nlohmann-json3-dev libwayland-dev libwayland-bin wayland-protocols
            libxkbcommon-dev qt6-wayland)
test_pkgs=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool trayer xinput
           x11-utils dbus dbus-x11 python3-xlib python3-dbus python3-gi gir1.2-glib-2.0
           desktop-file-utils procps openbox g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix
           wine wine64 nsis clang appstream dpkg-dev hicolor-icon-theme sway swayidle)
# The hot corner's monitor and keymap tests (xrandr, xmodmap).
test_pkgs+=(x11-xserver-utils)
# The focus timer's clock-change test runs the program under libfaketime.
test_pkgs+=(faketime)
# The tray tests' StatusNotifierWatcher (the panel that comes late).
test_pkgs+=(haskell-status-notifier-item-utils)
# The tests under a headless KWin.
test_pkgs+=(kwin-wayland)
# Only recommended by the packages that use them: clang's libFuzzer (the fuzz
# targets' link), and `file`, which CPack's DEB generator runs on every file.
test_pkgs+=(libclang-rt-14-dev file)
# The settings test that holds a second start's write-back in fsync.
test_pkgs+=(strace)
# The system tests give each session's program an account of its own (its
# lock's folder comes from the password database).
test_pkgs+=(libnss-wrapper)
# The control tests watch the program's signals with `gdbus monitor`.
test_pkgs+=(libglib2.0-bin)
# Wine's own fonts are only recommended by Wine's packages.
shots_pkgs=(imagemagick fonts-wine)

wanted=()
for set in "$@"; do
  case "$set" in
    build) wanted+=("${build_pkgs[@]}") ;;
    test) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
    shots) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}" "${shots_pkgs[@]}") ;;
    *) echo "install-deps: unknown package set '$set'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: missing packages (${missing[*]}) and no sudo" >&2; exit 1; }
  sudo=sudo
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
