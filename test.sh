#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# Main build: warnings are errors; toolkit-free tests, window tests, the real-window test, benchmarks.
scripts/setup.sh build-test Debug -DTESSARY_WERROR=ON
cmake --build build-test -j "$jobs"

# The toolkit-free tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
scripts/setup.sh build-asan Debug -DTESSARY_WERROR=ON -DTESSARY_SANITIZE=ON -DTESSARY_CORE_ONLY=ON
cmake --build build-asan -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export QTEST_FUNCTION_TIMEOUT=120000
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
(cd build-asan && ctest --output-on-failure -j "$jobs") || status=1
(cd build-test && ctest --output-on-failure -j "$jobs") || status=1
exit $status
