#!/usr/bin/env bash
# Installs what the tests need, builds in build-test/ (a tree of its own, apart
# from run.sh's build/), and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DZEST_BUILD_TESTS=ON -DZEST_WERROR=ON
cmake --build build-test -j"$(nproc)"
# Two at a time: the system tests each run their own X server, and the
# Windows and fuzz builds run beside them.
status=0
(cd build-test && ctest --output-on-failure -j2) || status=$?
if [ "$status" -ne 0 ]; then
    # The full output above is long: the end says what failed.
    echo "test.sh: what the failed tests said:"
    ./scripts/failure-digest.sh build-test
fi
exit "$status"
