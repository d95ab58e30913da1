#!/usr/bin/env bash
# Run by hand (test.sh does not): how long tessary cartographer and tessary atlas take on a
# 1 MiB image with 2048 pointers into 40 KB of text, and abcde's Cartographer and Atlas modes
# on the same files when ABCDE_DIR names the folder that holds abcde.pl (a copy the user has;
# it is not part of Tessary). Each insert must give back the image byte for byte.
# Usage: [ABCDE_DIR=folder] bench/script_peers.sh [TESSARY_PROGRAM]   (default build/src/app/tessary)
set -euo pipefail
cd "$(dirname "$0")/.."
tessary=$(realpath "${1:-build/src/app/tessary}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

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

seconds() {  # command...: prints the seconds it took
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f s", e - s }'
}
round_trip() {  # name, inserter command with COPY for the image's copy
    cp image.bin copy.bin
    local name=$1 took
    shift
    took=$(seconds "${@//COPY/copy.bin}")
    printf '%-40s %10s  %s\n' "$name" "$took" "$(cmp -s image.bin copy.bin && echo "same bytes" || echo "DIFFERS")"
}

printf '%-40s %10s  %s\n' step time result
printf '%-40s %10s\n' "tessary cartographer" "$(seconds "$tessary" cartographer image.bin commands.txt tessary.txt)"
round_trip "tessary atlas (its dump)" "$tessary" atlas COPY tessary.txt
if [ -n "${ABCDE_DIR:-}" ]; then
    abcde=("perl" "$ABCDE_DIR/abcde.pl")
    printf '%-40s %10s\n' "abcde Cartographer" "$(seconds "${abcde[@]}" -cm abcde::Cartographer image.bin commands.txt abcde -s)"
    round_trip "abcde Atlas (Tessary's dump)" "${abcde[@]}" -cm abcde::Atlas COPY tessary.txt
    round_trip "abcde Atlas (its dump)" "${abcde[@]}" -brp / -cm abcde::Atlas COPY abcde.txt
    round_trip "tessary atlas (abcde's dump)" "$tessary" atlas COPY abcde.txt
else
    echo "(set ABCDE_DIR to the folder of abcde.pl to time abcde too)"
fi
echo "script sizes: $(wc -c <tessary.txt) bytes (Tessary)${ABCDE_DIR:+, $(wc -c <abcde.txt) bytes (abcde)}"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
