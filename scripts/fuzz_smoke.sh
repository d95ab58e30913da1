#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz), runs every saved reproducer under fuzz/regressions/
# once through its target, then runs each target for a short while on a copy of its seed
# corpus. Fails when any of them crashes. Without clang++ and its libFuzzer runtime it says
# so and succeeds. Usage: scripts/fuzz_smoke.sh [seconds per target, default 20]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=$(nproc 2>/dev/null || echo 2)
targets=(table_fuzz script_insert_fuzz offset_box_fuzz script_round_trip_fuzz editor_fuzz table_save_fuzz patch_apply_fuzz
    cartographer_round_trip_fuzz)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# libFuzzer ships apart from clang on Debian (libclang-rt-14-dev): try to link a target.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$work/probe.cpp"
if ! command -v clang++ >/dev/null 2>&1 ||
    ! clang++ -fsanitize=fuzzer "$work/probe.cpp" -o "$work/probe" >/dev/null 2>&1; then
    echo "fuzz smoke skipped: clang++ with its libFuzzer runtime is not installed (scripts/setup.sh installs it)"
    exit 0
fi

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$jobs" || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()

# Every input that once crashed must pass now; each runs alone, so that all failing ones show.
while IFS= read -r input; do
    target=$(basename "$(dirname "$input")")
    if "build-fuzz/fuzz/$target" "$input" >"$work/reproducer.log" 2>&1; then
        echo "== $input: passes"
    else
        echo "== $input: FAILS"
        grep -E 'broken invariant|ERROR: |SUMMARY' "$work/reproducer.log" | head -n 3
        failed+=("$input")
    fi
done < <(find fuzz/regressions -mindepth 2 -type f 2>/dev/null | sort)

# A short run each, on a copy of the seeds, so that nothing is written into the repository;
# as many targets at a time as there are cores. Crashing inputs are kept in
# build-fuzz/artifacts/<target>/.
run_target() {
    local target=$1 dict=()
    mkdir -p "$work/corpus/$target" "build-fuzz/artifacts/$target"
    cp -r "fuzz/corpus/$target/." "$work/corpus/$target/"
    case $target in
        table_fuzz | script_round_trip_fuzz | editor_fuzz | table_save_fuzz) dict=(-dict=fuzz/table.dict) ;;
        cartographer_round_trip_fuzz) dict=(-dict=fuzz/cartographer.dict) ;;
        script_insert_fuzz) dict=(-dict=fuzz/script.dict) ;;
        offset_box_fuzz) dict=(-dict=fuzz/offset.dict) ;;
        patch_apply_fuzz) dict=(-dict=fuzz/patch.dict) ;;
    esac
    "build-fuzz/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$target/" "$work/corpus/$target" >"$work/$target.log" 2>&1
    echo $? >"$work/$target.status"
}

for ((first = 0; first < ${#targets[@]}; first += jobs)); do
    batch=("${targets[@]:first:jobs}")
    for target in "${batch[@]}"; do
        run_target "$target" &
    done
    wait
    for target in "${batch[@]}"; do
        echo "== $target: ${seconds} s"
        if [ "$(cat "$work/$target.status")" = 0 ]; then
            grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" | tr '\n' ' '
            echo
        else
            grep -E 'broken invariant|ERROR|SUMMARY|Test unit written' "$work/$target.log" | tail -n 8
            failed+=("$target")
        fi
    done
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz smoke FAILED: ${failed[*]}"
    exit 1
fi
echo "fuzz smoke passed"
