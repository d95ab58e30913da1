#!/usr/bin/env bash
# Builds the benchmarks optimised (in build-bench), runs them and prints one table: each
# operation, its time, its throughput, its ratio to its baseline and whether the goal is met.
# Extra arguments go to the benchmark program (e.g. --benchmark_filter=BM_Open). BENCH_CSV=file
# keeps every round's raw results; BENCH_REPORT=file prints the table of such a file again,
# without building or running anything.
#
# The program runs BENCH_ROUNDS times (default 5), every benchmark once a round, so each
# operation and its baseline take turns; the table keeps the minimum time of each over the
# rounds (the largest peak for memory). A busy moment slows one round of one of them, not the
# ratio.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
rounds=${BENCH_ROUNDS:-5}

results=$(mktemp)
log=$(mktemp)
files=
trap 'rm -rf "$results" "$log" ${files:+"$files"}' EXIT

if [ -n "${BENCH_REPORT:-}" ]; then
    cp "$BENCH_REPORT" "$results"
else
    scripts/setup.sh bench
    cmake --build build-bench --target tessary_bench -j "$jobs" >&2

    # The images the benchmarks open and save (up to 512 MiB) live on the repository's
    # disk, made in the first round and removed at the end.
    free_kib=$(df -Pk build-bench | awk 'NR == 2 { print $4 }')
    if [ "$free_kib" -lt $((1536 * 1024)) ]; then
        echo "bench.sh: the saves need 1.5 GiB free on the disk of build-bench; $((free_kib / 1024)) MiB are." >&2
        exit 1
    fi
    files=$(mktemp -d "$PWD/build-bench/bench-files.XXXXXX")
    export TESSARY_BENCH_DIR=$files

    for round in $(seq "$rounds"); do
        echo "round $round of $rounds" >&2
        if ! build-bench/bench/tessary_bench --benchmark_min_time=0.1 --benchmark_format=csv "$@" \
                >>"$results" 2>"$log"; then
            cat "$log" >&2
            exit 1
        fi
    done
    if [ -n "${BENCH_CSV:-}" ]; then cp "$results" "$BENCH_CSV"; fi
fi
rounds=$(grep -c '^name,' "$results" || true)

# Rows: label | operation | baseline | kind | goal. kind "time": goal is the highest time
# ratio; "throughput": the lowest throughput ratio; "limit": the longest time in ms;
# "memory": peak growth at most the file size plus goal MiB, or with goal "label" at most the
# goal_MiB the benchmark's label names; "info", "info-throughput" and
# "info-memory": the same figures with no goal. Labels starting with "  " break the row
# above into its parts.
rows='open 1 MiB|BM_Open/1/real_time|BM_OpenBaseline/1/real_time|time|1.5
open 32 MiB|BM_Open/32/real_time|BM_OpenBaseline/32/real_time|time|1.5
open 64 MiB|BM_Open/64/real_time|BM_OpenBaseline/64/real_time|time|1.5
  read into a fresh buffer (floor)|BM_OpenFreshBuffer/64/real_time|BM_OpenBaseline/64/real_time|info|
  vector on 2 MiB pages|BM_OpenVectorHugePages/64/real_time|BM_OpenBaseline/64/real_time|info|
  no zero fill, 2 MiB pages|BM_OpenFreshHugePages/64/real_time|BM_OpenBaseline/64/real_time|info|
  peak memory growth|BM_OpenPeakMemory/64/iterations:1/real_time||memory|40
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
script insert 16 MiB, file bytes to bytes read|BM_ScriptInsertEndToEnd|BM_ScriptInsertBaseline|throughput|0.5
  the slow way: decoding alone (decodeScript)|BM_ScriptInsertDecode|BM_ScriptInsertBaseline|info-throughput|
  the slow way: reading the decoded text|BM_ScriptInsert|BM_ScriptInsertBaseline|info-throughput|
  then into the document (applyInsert)|BM_ScriptInsertApply|BM_ScriptInsertBaseline|info-throughput|
  peak memory growth|BM_ScriptInsertPeakMemory/iterations:1/real_time||info-memory|
table read, 32767 lines|BM_TableRead/real_time|BM_TableReadBaseline/real_time|time|20
  decoding alone|BM_TableDecode|BM_TableReadBaseline/real_time|info|
  parsing alone|BM_TableParse|BM_TableReadBaseline/real_time|info|
  in a fresh process, as at start-up|BM_TableReadFreshProcess/manual_time|BM_TableReadBaselineFreshProcess/manual_time|info|
standard table, 8000 two-byte keys: redraw (vs empty table)|BM_StandardTableRedraw|BM_PageRedraw/table:0|time|2
standard table: insert 16 MiB Shift-JIS script, file bytes to bytes|BM_StandardInsertEndToEnd|BM_StandardInsertBaseline|throughput|0.25
  through a switching table, a third switched|BM_SwitchingInsertEndToEnd|BM_SwitchingInsertBaseline|throughput|0.25
standard table: dump 16 MiB|BM_StandardDump|BM_StandardDumpBaseline|throughput|0.5
  peak memory growth (goal: 3 x script)|BM_StandardDumpPeakMemory/switching:0/iterations:1/real_time||memory|label
  the same, switching table (goal: 3 x script)|BM_StandardDumpPeakMemory/switching:1/iterations:1/real_time||memory|label
standard table: read (vs reading its bytes)|BM_StandardTableRead/real_time|BM_StandardTableReadBaseline/real_time|time|20
pointer list, 20000 pointers: its 30 visible rows (vs one page redraw)|BM_PointerListFill|BM_PointerListPageRedraw|time|30
  then every pointer, for the shared marks|BM_PointerListSharedPass|BM_PointerListPageRedraw|info|
  dump by pointers, the whole table|BM_DumpByPointers|BM_PointerListPageRedraw|info|
create a BPS, 64 MiB, 1 MiB changed (vs memcmp)|BM_PatchCreateBps/real_time|BM_PatchCreateBaseline/real_time|throughput|0.3
apply a BPS, 64 MiB, 1 MiB changed (vs memcpy)|BM_PatchApplyBps/real_time|BM_PatchApplyBaseline/real_time|throughput|0.3
save 1 MiB, one byte changed, journalled (vs that byte)|BM_Save/1/real_time|BM_SaveBaseline/1/real_time|info|
save 64 MiB, one byte changed, journalled (vs that byte)|BM_Save/64/real_time|BM_SaveBaseline/64/real_time|info|
save 512 MiB, one byte changed, journalled (vs that byte)|BM_Save/512/real_time|BM_SaveBaseline/512/real_time|limit|50
cartographer, 20000 pointers into 4 MiB|BM_CartographerDump20000||info|
  peak memory growth (goal: ROM + 2 x script)|BM_CartographerDump20000PeakMemory/iterations:1/real_time||memory|label
atlas, 20000 strings and pointers|BM_AtlasInsert20000||info|
  peak memory growth (goal: ROM + 2 x script)|BM_AtlasInsert20000PeakMemory/iterations:1/real_time||memory|label
switching table: redraw a page inside a string (vs empty table)|BM_SwitchingTableRedraw|BM_PageRedraw/table:0|time|10
switching table: insert the script of 2 MiB, Fewest bytes (vs longest match)|BM_SwitchingInsertFewestBytes|BM_SwitchingInsertLongest|time|3'

awk -v rows="$rows" -v rounds="$rounds" '
function ns(value, unit) {
    value += 0
    if (unit == "ns") return value
    if (unit == "us") return value * 1e3
    if (unit == "ms") return value * 1e6
    return value * 1e9
}
function showTime(t) {
    if (t >= 1e9) return sprintf("%.2f s", t / 1e9)
    if (t >= 1e6) return sprintf("%.2f ms", t / 1e6)
    if (t >= 1e3) return sprintf("%.2f us", t / 1e3)
    return sprintf("%.0f ns", t)
}
function showRate(bps) {
    if (bps == "" || bps + 0 == 0) return "-"
    bps += 0
    if (bps >= 1024 * 1024 * 1024) return sprintf("%.2f GiB/s", bps / (1024 * 1024 * 1024))
    return sprintf("%.0f MiB/s", bps / (1024 * 1024))
}
# Splits one CSV line into field[1..n]; quoted fields may hold commas and doubled quotes.
function splitCsv(line, field,    n, i, c, value, quoted) {
    n = 0; value = ""; quoted = 0
    for (i = 1; i <= length(line); ++i) {
        c = substr(line, i, 1)
        if (quoted) {
            if (c != "\"") value = value c
            else if (substr(line, i + 1, 1) == "\"") { value = value "\""; ++i }
            else quoted = 0
        } else if (c == "\"") quoted = 1
        else if (c == ",") { field[++n] = value; value = "" }
        else value = value c
    }
    field[++n] = value
    return n
}
/^name,/ {
    n = splitCsv($0, head)
    for (i = 1; i <= n; ++i) column[head[i]] = i
    next
}
column["name"] {
    splitCsv($0, f)
    name = f[column["name"]]
    if (name ~ /_(mean|median|stddev|cv)$/) next
    if (f[column["error_occurred"]] == "true") { failed[name] = f[column["error_message"]]; next }
    t = ns(f[column["real_time"]], f[column["time_unit"]])
    if (!(name in time) || t < time[name]) { time[name] = t; rate[name] = f[column["bytes_per_second"]] }
    label = f[column["label"]]
    if (match(label, /peak_MiB=[0-9.]+/)) {
        value = substr(label, RSTART + 9, RLENGTH - 9) + 0
        if (!(name in peak) || value > peak[name]) peak[name] = value
    }
    if (match(label, /file_MiB=[0-9]+/)) fileMiB[name] = substr(label, RSTART + 9, RLENGTH - 9) + 0
    if (match(label, /goal_MiB=[0-9.]+/)) goalMiB[name] = substr(label, RSTART + 9, RLENGTH - 9) + 0
}
END {
    format = "%-52s %11s %12s %16s  %s\n"
    printf format, "operation (min of " rounds " rounds)", "time", "throughput", "ratio", "goal"
    n = split(rows, lines, "\n")
    for (r = 1; r <= n; ++r) {
        split(lines[r], f, "|")
        label = f[1]; op = f[2]; base = f[3]; kind = f[4]; goal = f[5]
        if (op in failed) { printf format, label, "failed", "-", "-", failed[op]; broken = 1; continue }
        if (!(op in time)) { printf format, label, "not run", "-", "-", "-"; continue }
        if (kind ~ /memory/) {
            shown = sprintf("file %d MiB", fileMiB[op])
            verdict = "-"
            if (kind == "memory" && goal == "label") {
                limit = goalMiB[op]
                verdict = sprintf("<= %.1f MiB: %s", limit, peak[op] <= limit ? "met" : "NOT MET")
            } else if (kind == "memory") {
                limit = fileMiB[op] + goal
                verdict = sprintf("<= file + %d MiB (%d MiB): %s", goal, limit, peak[op] <= limit ? "met" : "NOT MET")
            }
            printf format, label, sprintf("%.1f MiB", peak[op]), "-", shown, verdict
            continue
        }
        if (base in failed || !(base in time)) {
            verdict = kind == "limit" ? sprintf("<= %s ms: %s", goal, time[op] <= goal * 1e6 ? "met" : "NOT MET") : "-"
            printf format, label, showTime(time[op]), showRate(rate[op]), "no baseline", verdict
            continue
        }
        verdict = "-"
        if (kind ~ /throughput/) {
            ratio = time[base] / time[op]
            shown = sprintf("%.2fx thrpt", ratio)
            if (kind == "throughput") verdict = sprintf(">= %sx baseline throughput: %s", goal, ratio >= goal ? "met" : "NOT MET")
        } else {
            ratio = time[op] / time[base]
            shown = sprintf("%.2fx time", ratio)
            if (kind == "time") verdict = sprintf("<= %sx baseline time: %s", goal, ratio <= goal ? "met" : "NOT MET")
            if (kind == "limit") verdict = sprintf("<= %s ms: %s", goal, time[op] <= goal * 1e6 ? "met" : "NOT MET")
        }
        printf format, label, showTime(time[op]), showRate(rate[op]), shown, verdict
    }
    if (broken) exit 1
}' "$results"
memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1024 / 1024 }' /proc/meminfo)
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $memory RAM, Linux $(uname -r)"
