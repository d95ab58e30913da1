#!/usr/bin/env bash
# Fails when a source file in src/, tests/, fuzz/ or bench/ differs from its clang-format form,
# or one of src/, tests/ and bench/ has a clang-tidy finding (.clang-format, .clang-tidy;
# tests/.clang-tidy relaxes a few checks for the tests). The fuzzers are compiled only in the
# fuzz tree, so clang-tidy, which reads the build folder's commands, does not see them.
# Usage: scripts/check_style.sh <configured build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
jobs=$(nproc 2>/dev/null || echo 2)

mapfile -t files < <(find src tests fuzz bench -name '*.cpp' -o -name '*.h' | sort)
mapfile -t units < <(find src tests bench -name '*.cpp' | sort)

echo "clang-format: ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"

echo "clang-tidy: ${#units[@]} files"
# The window files include headers the build generates (moc); they exist once it has run.
printf '%s\n' "${units[@]}" |
    xargs -P "$jobs" -n 3 clang-tidy -p "$build" --quiet 2>&1 |
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' |
    tee "$build/clang-tidy.log" || true
if grep -q -E ': (warning|error): ' "$build/clang-tidy.log"; then
    echo "clang-tidy found the problems above"
    exit 1
fi
echo "style checks passed"
