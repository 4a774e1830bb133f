#!/usr/bin/env bash
# Cross-compiles Zestwatch and its tests for 64-bit Windows with mingw-w64 and
# runs the tests under Wine. Build tree: build-win/; the tests use a Wine prefix
# of their own inside it (build-win/wineprefix) and a private X display.
# Usage: scripts/test-win.sh [ctest options]   (e.g. -R win32_system: those alone)
# Exits non-zero when a test fails; skips (status 77, which ctest counts as
# skipped, with a message) only when the cross compiler or Wine is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver; do
    if ! command -v "$tool" >/dev/null; then
        echo "test-win: SKIPPED: '$tool' is not installed (scripts/install-deps.sh test installs it)"
        exit 77
    fi
done

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZEST_WERROR=ON >/dev/null
cmake --build "$build" -j"${ZEST_JOBS:-$(nproc)}"
# The packages, made on demand: the zip, and the installer that the installer's
# test runs.
packages=(zestwatch_zip)
if command -v makensis >/dev/null; then
    packages+=(zestwatch_installer)
else
    echo "test-win: note: makensis is not installed: no installer and no installer test" >&2
fi
cmake --build "$build" --target "${packages[@]}"

# Wine gives Windows names to Unix files in the locale's character set: under
# one that is not UTF-8 (a bare environment's C locale) the tests' names
# outside ASCII could not be made at all.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
unset WINEARCH WINESERVER WINELOADER
# A wineserver left from an earlier session may hold another display: start
# this session afresh (the prefix belongs to this build tree alone).
wineserver -k 2>/dev/null || true

# Wine's GUI calls need an X display for the whole session of a wineserver, so
# one is started before the first Wine process and outlives the last.
xvfbPid=""
cleanup() {
    # The prefix is ours alone: end whatever still runs in it, then the display.
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfbPid" ]; then kill "$xvfbPid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if command -v Xvfb >/dev/null; then
    displayFile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayFile" 2>/dev/null &
    xvfbPid=$!
    for _ in $(seq 1 100); do
        [ -s "$displayFile" ] && break
        sleep 0.1
    done
    if [ ! -s "$displayFile" ]; then
        echo "test-win: FAILED: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=:$(head -n1 "$displayFile")
    rm -f "$displayFile"
else
    echo "test-win: note: Xvfb is not installed; tests that need a display will fail" >&2
fi

newPrefix=""
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "test-win: creating the Wine prefix $WINEPREFIX (takes a few seconds once)"
    wineboot -i >/dev/null 2>&1
    newPrefix=1
fi
# A virtual desktop as the prefix's default: it gives a taskbar with a
# notification area, passes exit codes through, and lets X pointer and key
# events reach low-level hooks.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1280x800 /f >/dev/null 2>&1
if [ -n "$newPrefix" ]; then
    # A new prefix goes on setting itself up after wineboot -i returns (its
    # services, the registry written back to disk); the first test of a
    # program in it could meet that half done. An update run on the finished
    # prefix, with the desktop above in place, waits for all of it.
    wineboot -u >/dev/null 2>&1
fi
# Every Wine process of the set-up ends, and the wineserver with them, before
# the first test starts its own session.
wineserver -w

status=0
(cd "$build" && ctest --output-on-failure "$@") || status=$?
if [ "$status" -eq 0 ]; then
    echo "test-win: PASSED: every Windows test passed under Wine"
else
    echo "test-win: FAILED: Windows tests failed under Wine (see above)"
fi
exit "$status"
