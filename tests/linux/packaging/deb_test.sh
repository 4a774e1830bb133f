#!/usr/bin/env bash
# Builds the .deb from a configured and built tree, installs it with dpkg -i,
# checks that every file the program needs is in place, removes it with
# dpkg -r and checks that they are gone.
# Usage: deb_test.sh BUILD_DIR      Exit 77: skipped.
set -euo pipefail
build="$(cd "$1" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: dpkg -i needs root; run the tests as root to install the package" >&2
  exit 77
fi
if dpkg-query -W -f='${Status}' zestwatch 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIPPED: a zestwatch package is already installed here; not touching it" >&2
  exit 77
fi

tmp="$(mktemp -d /tmp/zestwatch-deb-XXXXXX)"
removed=0
cleanup() {
  [ "$removed" = 1 ] || dpkg -r zestwatch >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/desktop_entry_check.sh"

cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack did not build the package"; }
deb=("$tmp"/zestwatch_*.deb)
[ -f "${deb[0]}" ] || fail "no .deb in $tmp: $(ls "$tmp")"

# The package's declared fields.
field() { dpkg-deb -f "${deb[0]}" "$1"; }
[ "$(field Package)" = zestwatch ] || fail "Package: $(field Package)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends="$(field Depends)"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libx11-6 libxi6 libxtst6 libxss1 \
           libwayland-client0 libxkbcommon0 qt6-wayland \
           libc6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg -i "${deb[0]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -i"; }

files=(
  /usr/bin/zestwatch
  /usr/share/applications/zestwatch.desktop
  /usr/share/metainfo/org.zestwatch.zestwatch.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/zestwatch.svg
)
for size in 16 20 24 32 40 60 64 72 128 256; do
  files+=("/usr/share/icons/hicolor/${size}x${size}/apps/zestwatch.png")
done
for f in "${files[@]}"; do
  [ -f "$f" ] || fail "$f is not installed"
  dpkg -S "$f" >/dev/null 2>&1 || fail "$f does not belong to the package"
done
[ -x /usr/bin/zestwatch ] || fail "/usr/bin/zestwatch is not executable"
# Every library the installed program needs resolves.
! ldd /usr/bin/zestwatch | grep -q "not found" || fail "unresolved libraries: $(ldd /usr/bin/zestwatch)"
check_desktop_entry /usr/share/applications/zestwatch.desktop /usr/bin/zestwatch
# Everything the package lists is a file or a folder that is there.
while read -r path; do
  [ -e "$path" ] || fail "listed but missing: $path"
done < <(dpkg -L zestwatch)

dpkg -r zestwatch >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -r"; }
removed=1
for f in "${files[@]}"; do
  [ ! -e "$f" ] || fail "$f is left after dpkg -r"
done
dpkg-query -W -f='${Status}' zestwatch 2>/dev/null | grep -q 'install ok installed' &&
  fail "the package is still installed"
echo "zestwatch .deb: built, installed, checked and removed"
