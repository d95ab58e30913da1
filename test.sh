#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# Every test program and the benchmarks under AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors (preset asan).
scripts/setup.sh asan
cmake --build --preset asan -j "$jobs"

# The sources keep one format and pass the static checks; every include points down.
scripts/check_style.sh build-asan
scripts/check_layers.sh

# The main build (preset dev) gives the shipped program, unsanitised, for the real-window
# tests. The rules' and the windows' tests run under the sanitizers above, so they are not
# built a second time here.
scripts/setup.sh dev
cmake --build --preset dev -j "$jobs" --target tessary

status=0
# The fuzzers (clang's libFuzzer, preset fuzz): every kept reproducer once, then a short run
# of each target on its seeds.
scripts/fuzz_smoke.sh || status=1
ctest --preset asan -j "$jobs" || status=1
ctest --preset dev -j "$jobs" -L realwindow || status=1
exit $status
