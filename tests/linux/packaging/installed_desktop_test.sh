#!/usr/bin/env bash
# Installs a built tree with cmake --install under a temporary prefix and
# checks the desktop entry that it puts under share/applications.
# Usage: installed_desktop_test.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d /tmp/zestwatch-install-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/desktop_entry_check.sh"

cmake --install "$build" --prefix "$tmp/usr" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install"; }
check_desktop_entry "$tmp/usr/share/applications/zestwatch.desktop" "$tmp/usr/bin/zestwatch"
[ -x "$tmp/usr/bin/zestwatch" ] || fail "the program is not installed where Exec= says"
echo "installed desktop entry: Exec= and X-KDE-Wayland-Interfaces as KWin needs them"
