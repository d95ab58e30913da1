#!/usr/bin/env bash
# Builds the benchmarks optimised (in build-bench), runs them and prints one table: each
# operation, its time, its throughput, its ratio to the baseline measured in the same run
# and whether the goal is met. Extra arguments go to the benchmark program.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

scripts/setup.sh bench
cmake --build build-bench --target tessary_bench -j "$jobs"

results=$(mktemp)
log=$(mktemp)
trap 'rm -f "$results" "$log"' EXIT

# The median of three repetitions of each benchmark, as CSV.
if ! build-bench/bench/tessary_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.2 --benchmark_format=csv "$@" >"$results" 2>"$log"; then
    cat "$log" >&2
    exit 1
fi

# Rows: label | operation | baseline | kind | goal. Names are benchmark names without the
# aggregate suffix. kind "time": goal is the highest time ratio; "throughput": the lowest
# throughput ratio; "memory": peak growth at most the file size plus goal MiB; "info" and
# "info-throughput": a time or throughput ratio with no goal.
rows='open 1 MiB|BM_Open/1/real_time|BM_OpenBaseline/1/real_time|time|1.5
open 32 MiB|BM_Open/32/real_time|BM_OpenBaseline/32/real_time|time|1.5
open 64 MiB|BM_Open/64/real_time|BM_OpenBaseline/64/real_time|time|1.5
open 64 MiB: read into a fresh buffer (floor)|BM_OpenFreshBuffer/64/real_time|BM_OpenBaseline/64/real_time|info|
open 64 MiB: vector on 2 MiB pages|BM_OpenVectorHugePages/64/real_time|BM_OpenBaseline/64/real_time|info|
open 64 MiB: no zero fill, 2 MiB pages|BM_OpenFreshHugePages/64/real_time|BM_OpenBaseline/64/real_time|info|
open 64 MiB: peak memory growth|BM_OpenPeakMemory/64/iterations:1/real_time||memory|40
redraw page, empty table (baseline)|BM_PageRedraw/table:0|BM_PageRedraw/table:0|info|
redraw page, 256 entries|BM_PageRedraw/table:1|BM_PageRedraw/table:0|info|
redraw page, 32767 entries (two-byte table)|BM_PageRedraw/table:2|BM_PageRedraw/table:0|time|2
redraw page, 32767 two-digit keys, 1-char texts|BM_PageRedraw/table:3|BM_PageRedraw/table:0|time|2
redraw page, 32767 two-digit keys, 1-3 char texts|BM_PageRedraw/table:4|BM_PageRedraw/table:0|info|
scroll a page (vScrHex_Change), 32767 vs empty|BM_EditorRedraw/table:2|BM_EditorRedraw/table:0|info|
type a byte, hex pane, 32767 (vs one redraw)|BM_TypeByteHex|BM_EditorRedrawSame/table:2|time|3
type a byte, text pane, 32767 (vs one redraw)|BM_TypeByteText|BM_EditorRedrawSame/table:2|time|3
hex search 64 MiB, match at end (vs memmem)|BM_HexSearch|BM_HexSearchMemmem|throughput|0.5
relative search 64 MiB, "HERO" (vs memmem)|BM_RelativeSearch|BM_RelativeSearchMemmem|throughput|0.3
script dump 16 MiB, 256 entries|BM_ScriptDump|BM_ScriptDumpBaseline|throughput|0.5
script insert of that dump|BM_ScriptInsert|BM_ScriptInsertBaseline|throughput|0.3
script insert, file bytes decoded first|BM_ScriptInsertFromFile|BM_ScriptInsertBaseline|info-throughput|
table read, 32767 lines|BM_TableRead/real_time|BM_TableReadBaseline/real_time|time|10
table read: decoding alone|BM_TableDecode|BM_TableReadBaseline/real_time|info|
table read: parsing alone|BM_TableParse|BM_TableReadBaseline/real_time|info|'

awk -v rows="$rows" '
function ns(value, unit) {
    if (unit == "ns") return value
    if (unit == "us") return value * 1e3
    if (unit == "ms") return value * 1e6
    return value * 1e9
}
function showTime(t) {
    if (t >= 1e6) return sprintf("%.2f ms", t / 1e6)
    if (t >= 1e3) return sprintf("%.2f us", t / 1e3)
    return sprintf("%.0f ns", t)
}
function showRate(bps) {
    if (bps == "" || bps + 0 == 0) return "-"
    if (bps >= 1024 * 1024 * 1024) return sprintf("%.2f GiB/s", bps / (1024 * 1024 * 1024))
    return sprintf("%.0f MiB/s", bps / (1024 * 1024))
}
BEGIN { FS = "," }
/^name,/ {
    for (i = 1; i <= NF; ++i) { col = $i; gsub(/"/, "", col); column[col] = i }
    next
}
column["name"] {
    name = $column["name"]; gsub(/"/, "", name)
    if (name !~ /_median$/) next
    sub(/_median$/, "", name)
    time[name] = ns($column["real_time"], $column["time_unit"])
    rate[name] = $column["bytes_per_second"]
    label = $column["label"]; gsub(/"/, "", label)
    if (match(label, /peak_MiB=[0-9.]+/)) peak[name] = substr(label, RSTART + 9, RLENGTH - 9) + 0
    if (match(label, /file_MiB=[0-9]+/)) fileMiB[name] = substr(label, RSTART + 9, RLENGTH - 9) + 0
    if ($column["error_occurred"] == "true") failed[name] = $column["error_message"]
}
END {
    format = "%-50s %11s %12s %16s  %s\n"
    printf format, "operation", "time", "throughput", "ratio", "goal"
    n = split(rows, lines, "\n")
    for (r = 1; r <= n; ++r) {
        split(lines[r], f, "|")
        label = f[1]; op = f[2]; base = f[3]; kind = f[4]; goal = f[5]
        if (!(op in time)) { printf format, label, "not run", "-", "-", "-"; continue }
        if (op in failed) { printf format, label, "failed", "-", "-", failed[op]; broken = 1; continue }
        if (kind == "memory") {
            limit = fileMiB[op] + goal
            printf format, label, sprintf("%.1f MiB", peak[op]), "-", sprintf("file %d MiB", fileMiB[op]),
                sprintf("<= file + %d MiB (%d MiB): %s", goal, limit, peak[op] <= limit ? "met" : "NOT MET")
            continue
        }
        if (!(base in time)) { printf format, label, showTime(time[op]), showRate(rate[op]), "no baseline", "-"; continue }
        if (kind ~ /throughput/) {
            ratio = time[base] / time[op]
            shown = sprintf("%.2fx thrpt", ratio)
            if (kind == "throughput") verdict = sprintf(">= %sx baseline throughput: %s", goal, ratio >= goal ? "met" : "NOT MET")
            else verdict = "-"
        } else {
            ratio = time[op] / time[base]
            shown = sprintf("%.2fx time", ratio)
            if (kind == "time") verdict = sprintf("<= %sx baseline time: %s", goal, ratio <= goal ? "met" : "NOT MET")
            else verdict = "-"
        }
        printf format, label, showTime(time[op]), showRate(rate[op]), shown, verdict
    }
    if (broken) exit 1
}' "$results"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
