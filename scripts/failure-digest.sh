#!/usr/bin/env bash
# Prints, for each test that failed in the last ctest run of a build tree, the
# lines of its output that say what failed (googletest's failures and their
# expectations, Python's FAIL/ERROR and the assertion, a test-win summary), so
# that the end of a long log names the fault. Usage: failure-digest.sh BUILD_DIR
set -uo pipefail
log=${1:?usage: failure-digest.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); n = 0; after = 0; next }
    /^Test Passed\./ { n = 0; next }
    /^Test Failed\./ {
        print "=== " name
        for (i = 1; i <= n; ++i) print "    " kept[i]
        n = 0
        next
    }
    {
        keep = 0
        if (after > 0) { keep = 1; --after }
        if ($0 ~ /(: Failure$|^\[  FAILED  \]|^(FAIL|ERROR): |Error: |^test-win: |Timeout|Segmentation|Aborted)/) {
            keep = 1
            if ($0 ~ /: Failure$|Error: /) after = 5
        }
        if (keep && n < 60) kept[++n] = $0
    }
' "$log"
