#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs them for a
# bounded time in all: two thirds for the settings restore, one third for the
# About message substitution. A crash fails the script and leaves its input in
# build-fuzz/fuzz-artifacts/.
# Usage: scripts/run-fuzz.sh [seconds]   (default: $ZEST_FUZZ_SECONDS or 60)
# Exits 77 (skipped) when clang++ is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${ZEST_FUZZ_SECONDS:-60}}"

if ! command -v clang++ >/dev/null; then
  echo "run-fuzz: SKIPPED: clang++ is not installed (scripts/install-deps.sh test installs it)" >&2
  exit 77
fi
# Debian's clang only recommends its runtime libraries, libFuzzer among them;
# without them the link fails with a message that does not name the package.
fuzzer_lib="$(clang++ -print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a"
if [ ! -f "$fuzzer_lib" ]; then
  echo "run-fuzz: $fuzzer_lib is missing: install clang's runtime libraries" \
       "(Debian 12: libclang-rt-14-dev; scripts/install-deps.sh test installs them)" >&2
  exit 1
fi
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DZEST_FUZZ=ON -DZEST_BUILD_TESTS=OFF -DZEST_BUILD_APP=OFF >/dev/null
cmake --build build-fuzz -j"${ZEST_JOBS:-2}" --target settings_restore_fuzz about_message_fuzz

corpus=build-fuzz/fuzz-corpus/settings
artifacts=build-fuzz/fuzz-artifacts/
mkdir -p "$corpus" "$artifacts"
# New inputs go into the first folder; tests/data only seeds.
about_seconds=$((seconds / 3 > 0 ? seconds / 3 : 1))
settings_seconds=$((seconds - about_seconds > 0 ? seconds - about_seconds : 1))
if ! ./build-fuzz/bin/settings_restore_fuzz -max_total_time="$settings_seconds" -timeout=10 \
       -rss_limit_mb=2048 -max_len=16384 -dict=fuzz/settings.dict \
       -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" tests/data; then
  echo "run-fuzz: failure; the input is in $artifacts" >&2
  ls -l "$artifacts" >&2
  exit 1
fi

corpus=build-fuzz/fuzz-corpus/about
mkdir -p "$corpus"
if ! ./build-fuzz/bin/about_message_fuzz -max_total_time="$about_seconds" -timeout=10 \
       -rss_limit_mb=2048 -max_len=4096 -dict=fuzz/about.dict \
       -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus"; then
  echo "run-fuzz: failure in the About message; the input is in $artifacts" >&2
  ls -l "$artifacts" >&2
  exit 1
fi
