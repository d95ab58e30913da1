#!/usr/bin/env bash
# Run by hand (test.sh does not): how long tessary cartographer and tessary atlas take, and
# their peak memory, on two images: 1 MiB with 2048 pointers into 40 KB of text, and the
# 4 MiB GBA image with 20,000 32-bit pointers to 20,000 strings that bench/atlas_bench.cpp
# builds (the same bytes). abcde's Cartographer and Atlas modes run on the same files when
# ABCDE_DIR names the folder that holds abcde.pl (a copy the user has; it is not part of
# Tessary). Each insert must give back the image byte for byte.
# Usage: [ABCDE_DIR=folder] bench/script_peers.sh [TESSARY_PROGRAM]   (default build/src/app/tessary)
set -euo pipefail
cd "$(dirname "$0")/.."
tessary=$(realpath -m "${1:-build/src/app/tessary}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

small_image() {
python3 - <<'PY'
import random
random.seed(3)
image = bytearray(random.randbytes(1 << 20))
words = [b"HELLO", b"WORLD", b"SWORD", b"KING"]
at, starts = 0x20000, []
for _ in range(2048):
    text = b" ".join(random.choice(words) for _ in range(random.randint(2, 4))) + b"\xff"
    image[at:at + len(text)] = text
    starts.append(at)
    at += len(text)
for i, start in enumerate(starts):
    image[0x10000 + 2 * i:0x10002 + 2 * i] = (start - 0x20000).to_bytes(2, "little")
open("image.bin", "wb").write(image)
open("game.tbl", "w").write("".join(f"{0x41 + i:02X}={chr(0x41 + i)}\n" for i in range(26)) + "20= \n/FF={end}\n")
open("commands.txt", "w").write(
    "#GAME NAME: bench\n#BLOCK NAME: All\n#TYPE: NORMAL\n#METHOD: POINTER_RELATIVE\n#POINTER ENDIAN: LITTLE\n"
    "#POINTER TABLE START: $10000\n#POINTER TABLE STOP: $10FFF\n#POINTER SIZE: $02\n#POINTER SPACE: $00\n"
    "#ATLAS PTRS: Yes\n#BASE POINTER: $20000\n#TABLE: game.tbl\n#COMMENTS: No\n#END BLOCK\n")
PY
}

# As bench/atlas_bench.cpp makes it: filler, then strings of 2 to 4 words whose choice follows
# from each string's number, and their pointers at $08000000.
large_image() {
python3 - <<'PY'
size, count, table_at, text_at = 4 << 20, 20000, 0x100000, 0x200000
image = bytearray((i * 131 + (i >> 9)) & 0xFF for i in range(size))
words = [b"HELLO", b"WORLD", b"SWORD", b"KING", b"MAGIC", b"POTION", b"THE", b"OF"]
at = text_at
for n in range(count):
    image[table_at + 4 * n:table_at + 4 * n + 4] = (0x08000000 + at).to_bytes(4, "little")
    text = b" ".join(words[(n * 7 + w * 3) % 8] for w in range(2 + n % 3)) + b"\xff"
    image[at:at + len(text)] = text
    at += len(text)
open("image.bin", "wb").write(image)
open("game.tbl", "w").write("".join(f"{0x41 + i:02X}={chr(0x41 + i)}\n" for i in range(26)) + "20= \n/FF={end}\n")
open("commands.txt", "w").write(
    "#GAME NAME: bench\n#BLOCK NAME: All\n#TYPE: NORMAL\n#METHOD: POINTER_RELATIVE\n#POINTER ENDIAN: LITTLE\n"
    "#POINTER TABLE START: $100000\n#POINTER TABLE STOP: $11387F\n#POINTER SIZE: $04\n#POINTER SPACE: $00\n"
    "#ATLAS PTRS: Yes\n#BASE POINTER: $-8000000\n#TABLE: game.tbl\n#COMMENTS: No\n#END BLOCK\n")
PY
}

measure() {  # command...: prints the seconds it took and its peak resident size
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -o rss.txt -f %M "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v k="$(tail -1 rss.txt)" 'BEGIN { printf "%8.2f s %8.1f MiB", e - s, k / 1024 }'
}
round_trip() {  # name, inserter command with COPY for the image's copy
    cp image.bin copy.bin
    local name=$1 took
    shift
    took=$(measure "${@//COPY/copy.bin}")
    printf '%-40s %s  %s\n' "$name" "$took" "$(cmp -s image.bin copy.bin && echo "same bytes" || echo "DIFFERS")"
}

for case in small large; do
    rm -f ./*.bin ./*.txt ./*.tbl
    "${case}_image"
    echo "== $case image: $(wc -c <image.bin) bytes"
    printf '%-40s %10s %12s  %s\n' step time "peak memory" result
    if [ -x "$tessary" ]; then
        printf '%-40s %s\n' "tessary cartographer" "$(measure "$tessary" cartographer image.bin commands.txt tessary.txt)"
        round_trip "tessary atlas (its dump)" "$tessary" atlas COPY tessary.txt
    else
        echo "($tessary is not built: Tessary's side is in bench/atlas_bench.cpp)"
    fi
    if [ -n "${ABCDE_DIR:-}" ]; then
        abcde=("perl" "$ABCDE_DIR/abcde.pl")
        printf '%-40s %s\n' "abcde Cartographer" "$(measure "${abcde[@]}" -cm abcde::Cartographer image.bin commands.txt abcde -s)"
        if [ -f tessary.txt ]; then round_trip "abcde Atlas (Tessary's dump)" "${abcde[@]}" -cm abcde::Atlas COPY tessary.txt; fi
        round_trip "abcde Atlas (its dump)" "${abcde[@]}" -brp / -cm abcde::Atlas COPY abcde.txt
        if [ -x "$tessary" ]; then round_trip "tessary atlas (abcde's dump)" "$tessary" atlas COPY abcde.txt; fi
    else
        echo "(set ABCDE_DIR to the folder of abcde.pl to time abcde too)"
    fi
    echo "script sizes: $(if [ -f tessary.txt ]; then wc -c <tessary.txt; else echo -; fi) bytes (Tessary)${ABCDE_DIR:+, $(wc -c <abcde.txt) bytes (abcde)}"
done
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
