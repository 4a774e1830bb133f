#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZEST_WERROR=ON
cmake --build build -j"$(nproc)"
# Two at a time: the system tests each run their own X server, and the
# Windows and fuzz builds run beside them.
cd build && ctest --output-on-failure -j2
