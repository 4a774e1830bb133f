#!/usr/bin/env bash
# Installs what the build needs, builds Zestwatch (Release) and starts it on
# the user's graphical session.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); Zestwatch needs one." >&2
  exit 1
fi
./scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target zestwatch
exec build/bin/zestwatch
