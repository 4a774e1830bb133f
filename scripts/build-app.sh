#!/usr/bin/env bash
# Configures and builds the Linux program alone (Release, no tests), the way
# run.sh does, with nothing but the `build` package set.
# Usage: scripts/build-app.sh BUILD_DIR [cmake options...]
# Jobs: $ZEST_JOBS, else one per CPU.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: scripts/build-app.sh BUILD_DIR [cmake options...]" >&2
  exit 2
fi
build=$1
shift
# The tests are a build of their own (test.sh: build-test/), so this one never
# looks for GoogleTest; the benchmarks find Google Benchmark only if present.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEST_BUILD_TESTS=OFF "$@"
cmake --build "$build" -j"${ZEST_JOBS:-$(nproc)}" --target zestwatch
