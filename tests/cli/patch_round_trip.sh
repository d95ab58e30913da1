#!/usr/bin/env bash
# The shipped program without a display: tessary patch makes a BPS and an IPS of an edited
# image, tessary apply turns the original into the edited one with each, into a new file and
# in place, and a patch for another file is refused (exit 1) without touching it.
# Usage: patch_round_trip.sh path/to/tessary
set -euo pipefail
tessary=$1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Zeros, so that every byte written below differs from the one it replaces: the patch holds
# exactly two runs (random bytes could already hold one of the new ones and split a run).
head -c 300000 /dev/zero >original.sfc
cp original.sfc edited.sfc
printf 'Translated text' | dd of=edited.sfc bs=1 seek=1000 conv=notrunc status=none
printf 'More' | dd of=edited.sfc bs=1 seek=200000 conv=notrunc status=none
head -c 300000 /dev/urandom >other.sfc

for format in bps ips; do
    "$tessary" patch original.sfc edited.sfc -o "t.$format" >out.txt || fail "patch .$format: exit $?"
    grep -q "changed bytes in 2 runs" out.txt || fail "patch .$format said: $(cat out.txt)"
    "$tessary" apply "t.$format" original.sfc -o "new.$format.sfc" || fail "apply .$format -o: exit $?"
    cmp -s "new.$format.sfc" edited.sfc || fail "apply .$format -o did not give the edited file"
    cp original.sfc inplace.sfc
    ln inplace.sfc inplace-link.sfc
    "$tessary" apply "t.$format" inplace.sfc || fail "apply .$format in place: exit $?"
    cmp -s inplace-link.sfc edited.sfc || fail "apply .$format in place did not write the same file"
    rm inplace.sfc inplace-link.sfc
done

cp other.sfc other-copy.sfc
status=0
"$tessary" apply t.bps other.sfc 2>err.txt || status=$?
[ "$status" -eq 1 ] || fail "a patch for another file: exit $status, not 1"
grep -q "^other.sfc: The BPS patch is for another file" err.txt || fail "refusal said: $(cat err.txt)"
cmp -s other.sfc other-copy.sfc || fail "a refused patch changed the file"

status=0
"$tessary" apply t.bps 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "a missing file name: exit $status, not 2"

# A ROM named patch still opens in the window: the command word is only a command first.
# Read whole before it is searched: grep -q stops reading at its match.
"$tessary" --help >help.txt && grep -q "tessary -- patch" help.txt || fail "--help does not say how to open a ROM named patch"
echo "patch round trip passed"
