#!/usr/bin/env bash
# Installs what the build needs, builds Zestwatch (Release) in build/ and starts
# it on the user's graphical session. The tests build in build-test/ (test.sh).
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); Zestwatch needs one." >&2
  exit 1
fi
./scripts/install-deps.sh build
./scripts/build-app.sh build
exec build/bin/zestwatch
