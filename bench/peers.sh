#!/usr/bin/env bash
# Run by hand (test.sh does not): how Tessary starts next to the hex editors a user would
# pick instead. Installs them (ghex; okteta when it installs) when missing, builds Tessary's
# release preset when there is no program yet, then for a 1 MiB and a 64 MiB file starts each
# program on the file, on an X server of its own, three times: the time from start to its
# window shown, and its resident memory (VmRSS) a second after. Prints one table: the
# fastest start and the memory of that run.
# Usage: bench/peers.sh [TESSARY_PROGRAM]   (default build/src/app/tessary)
set -euo pipefail
cd "$(dirname "$0")/.."
tessary=${1:-build/src/app/tessary}
runs=3

if [ "$(id -u)" -eq 0 ]; then
    as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
    as_root=()
fi
updated=
install() {  # package: installs it when missing; fails when it cannot
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
    [ ${#as_root[@]} -gt 0 ] || { echo "peers.sh: $1 is missing and this user cannot install it" >&2; return 1; }
    if [ -z "$updated" ]; then "${as_root[@]}" apt-get update -qq; updated=1; fi
    echo "installing $1" >&2
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$1" >&2
}

# What the measurement itself needs.
for package in xvfb libx11-dev dbus gcc; do install "$package"; done
peers=()
for package in ghex okteta; do
    if install "$package"; then peers+=("$package"); else echo "peers.sh: $package left out" >&2; fi
done

if [ ! -x "$tessary" ]; then
    scripts/setup.sh release
    cmake --build --preset release
fi

work=$(mktemp -d)
xvfb_pid=
bus_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

timer=$work/map_timer
gcc -O2 -Wall -Wextra -o "$timer" bench/map_timer.c -lX11

head -c $((1 << 20)) /dev/urandom >"$work/image-1.bin"
head -c $((64 << 20)) /dev/urandom >"$work/image-64.bin"
table=tests/data/realdata/medarot1.tbl

# Settings, caches and the session bus of a user's desktop, kept across the runs (so only
# the first start builds caches), none of them the real user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
bus_pid=$(head -n 1 "$work/bus.pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS
unset QT_QPA_PLATFORM

start_display() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ "$(wc -l <"$work/display")" -ge 1 ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$work/display")"
}

stop_display() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

# Prints "<fastest ms> <KiB of that run>", or "failed".
measure() {  # program, then its arguments
    local best= best_kib= result
    for _ in $(seq "$runs"); do
        start_display
        if result=$("$timer" 60 "$@" 2>>"$work/program.log"); then
            read -r ms kib <<<"$result"
            if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; best_kib=$kib; fi
        fi
        stop_display
    done
    if [ -z "$best" ]; then echo failed; else echo "$best $best_kib"; fi
}

cell() {  # "<ms> <KiB>" or "failed"
    if [ "$1" = failed ]; then
        printf '%22s' "failed"
    else
        read -r ms kib <<<"$1"
        printf '%9s ms %7.1f MiB' "$ms" "$(awk -v kib="$kib" 'BEGIN { print kib / 1024 }')"
    fi
}

line() {  # name, version, then the program and its arguments with IMAGE for the file
    local name=$1 version=$2
    shift 2
    printf '%-10s %-24s' "$name" "$version"
    for size in 1 64; do
        local args=()
        for arg in "$@"; do args+=("${arg//IMAGE/$work/image-$size.bin}"); done
        printf '  %s' "$(cell "$(measure "${args[@]}")")"
    done
    printf '\n'
}

printf '%-10s %-24s  %22s  %22s\n' program version "1 MiB: shown, memory" "64 MiB: shown, memory"
line tessary "$("$tessary" --version | head -n 1)" "$tessary" IMAGE "$table"
for peer in "${peers[@]}"; do
    line "$peer" "$(dpkg-query -W -f='${Version}' "$peer")" "$peer" IMAGE
done
memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1024 / 1024 }' /proc/meminfo)
echo "min of $runs starts each; memory of that start, 1 s after its window showed"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $memory RAM, Linux $(uname -r)"
if grep -q '^map_timer:' "$work/program.log"; then
    echo "failures:"
    grep '^map_timer:' "$work/program.log" | sort | uniq -c
fi
