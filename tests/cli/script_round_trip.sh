#!/usr/bin/env bash
# The shipped program without a display: tessary dump writes a range as a script (standard
# output and -o alike), tessary insert carries it into another image in place, a script the
# window would ask about is refused (exit 1, the file untouched) unless --yes, and a command
# line that cannot be read exits 2; standard output that cannot be written fails a command (exit 1).
# tessary atlas writes a command file's text and pointer.
# Usage: script_round_trip.sh path/to/tessary
set -euo pipefail
tessary=$1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

printf '41=A\n42=B\n43=C\n20= \n/00\n' >game.tbl
printf 'HEADER\x00\x00AB CAB\x00CCC\x00tail' >source.nes
head -c 24 /dev/zero >target.nes

"$tessary" dump source.nes game.tbl 0x8 '$12' >stdout.txt || fail "dump to standard output: exit $?"
"$tessary" dump source.nes game.tbl 8 12h -o script.txt || fail "dump -o: exit $?"
head -n 1 stdout.txt | grep -q '^Start: 0x8 End: \$12' || fail "the header is: $(head -n 1 stdout.txt)"
tail -n +2 stdout.txt | cmp -s - <(tail -n +2 script.txt) || fail "standard output and -o differ past the header"

cp target.nes target-link-before.nes
ln target.nes target-link.nes
"$tessary" insert target.nes game.tbl script.txt 8 18 >out.txt || fail "insert: exit $?"
cmp -s <(head -c 18 target-link.nes | tail -c 10) <(head -c 18 source.nes | tail -c 10) ||
    fail "insert did not carry the range into the same file"

# More bytes than the range holds: refused with the script's line and column, nothing written.
cp target.nes before.nes
printf 'Start: 0 End: 0\r\n\r\nABCABC' >long.txt
status=0
"$tessary" insert target.nes game.tbl long.txt 0 4 2>err.txt || status=$?
[ "$status" -eq 1 ] || fail "an overflowing script: exit $status, not 1"
grep -q '^long.txt:3:5: 2 bytes do not fit' err.txt || fail "the refusal said: $(cat err.txt)"
cmp -s target.nes before.nes || fail "a refused insert changed the file"
"$tessary" insert target.nes game.tbl long.txt 0 4 --yes 2>/dev/null || fail "insert --yes: exit $?"
[ "$(head -c 4 target.nes)" = ABCA ] || fail "insert --yes did not write what fits"

# A read-only image is never written.
cp target.nes locked.nes
chmod a-w locked.nes
status=0
"$tessary" insert locked.nes game.tbl script.txt 0 --yes 2>err.txt || status=$?
[ "$status" -eq 1 ] || fail "a read-only file: exit $status, not 1"
grep -q '^locked.nes: ' err.txt || fail "the read-only refusal said: $(cat err.txt)"
cmp -s locked.nes target.nes || fail "a read-only file was changed"

for bad in "dump source.nes game.tbl 8" "dump source.nes game.tbl 1F 20" "insert source.nes game.tbl s.txt 9 8" \
    "insert source.nes game.tbl script.txt 0 --force"; do
    status=0
    # shellcheck disable=SC2086
    "$tessary" $bad 2>/dev/null || status=$?
    [ "$status" -eq 2 ] || fail "'tessary $bad': exit $status, not 2"
done
# A help is read whole before it is searched: grep -q stops reading at its match, and a help
# left unread is a write that failed.
"$tessary" dump --help >help.txt && grep -q '^Usage: tessary dump' help.txt || fail "dump --help"
"$tessary" insert --help >help.txt && grep -q '^Usage: tessary insert' help.txt || fail "insert --help"
"$tessary" --help >help.txt && grep -q 'tessary insert ROM TABLE SCRIPT' help.txt || fail "--help does not name insert"
# An Atlas command file: text at $8 with its 16-bit pointer at 0, tables beside the file.
mkdir atlas
cp game.tbl atlas/
printf '#VAR(T, TABLE)\n#ADDTBL("game.tbl", T)\n#ACTIVETBL(T)\n#JMP($8, $17)\n#W16(0)\nCAB\n' >atlas/cmds.txt
head -c 24 /dev/zero >atlas.nes
"$tessary" atlas atlas.nes atlas/cmds.txt 2>err.txt >/dev/null || fail "atlas: exit $?: $(cat err.txt)"
grep -q '^atlas/cmds.txt:4: block at \$8 to \$17: 3 bytes written, 13 bytes of space remaining' err.txt ||
    fail "atlas said: $(cat err.txt)"
cmp -s <(head -c 11 atlas.nes) <(printf '\x08\x00\0\0\0\0\0\0CAB') || fail "atlas wrote: $(od -An -tx1 atlas.nes)"
"$tessary" atlas --help >help.txt || fail "atlas --help: exit $?"
grep -q '^Usage: tessary atlas' help.txt || fail "atlas --help said: $(head -n 1 help.txt)"
# Standard output that cannot be written fails the command, saying so.
for command in "dump source.nes game.tbl 8 12h" "--help"; do
    status=0
    # shellcheck disable=SC2086
    "$tessary" $command >/dev/full 2>err.txt || status=$?
    [ "$status" -eq 1 ] || fail "'tessary $command' to a full disk: exit $status, not 1"
    grep -q '^standard output could not be written$' err.txt || fail "a full disk said: $(cat err.txt)"
done
echo "script round trip passed"
