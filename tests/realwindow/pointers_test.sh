#!/usr/bin/env bash
# Dump and insert by pointers in a real window: a 16-bit pointer table of an NES image is read,
# dumped as an Atlas command file through the real save dialog, two strings are made longer in
# the file, and the insert places them back and rewrites the pointers; after Save the ROM's
# pointers lead to the new strings, and Find Pointers to Here finds the table from one of them.
source "$(dirname "$0")/session.sh"
program=$1

# iNES header, then 32 KiB at $8000: three pointers at 0x10 (file offset = value - $8000 +
# 0x10) to HELLO, WORLD and END, each ended by FF.
{ printf 'NES\x1a\x02\x01'; head -c 10 /dev/zero; head -c 32768 /dev/zero; } > "$work/game.nes"
put() { printf "$2" | dd of="$work/game.nes" bs=1 seek=$(($1)) conv=notrunc status=none; }
put 0x10 '\x00\x81\x10\x81\x20\x81'
put 0x110 'HELLO\xff'
put 0x120 'WORLD\xff'
put 0x130 'END\xff'
: > "$work/game.tbl"
for letter in {A..Z}; do printf '%02X=%s\r\n' "'$letter" "$letter" >> "$work/game.tbl"; done
printf '/=FF\r\n' >> "$work/game.tbl"
cp "$work/game.nes" "$work/before.nes"

# The string a pointer at place leads to in the saved ROM, read up to its FF.
pointed_string() {  # place
    local low high offset text= byte
    read -r low high < <(od -An -tu1 -j $(($1)) -N 2 "$work/game.nes")
    offset=$((low + 256 * high - 0x8000 + 0x10))
    for byte in $(od -An -tu1 -j "$offset" -N 64 "$work/game.nes"); do
        [ "$byte" = 255 ] && break
        text+=$(printf "\\$(printf '%03o' "$byte")")
    done
    echo "$text"
}

start_display
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"

xdotool key ctrl+p
find_window "Pointer Tables"
pointers=$window
focus_window "$pointers"
# First pointer at 10, a count of 3; NES ($8000) and 2 bytes are the defaults. Return reads.
xdotool type --delay 30 10
xdotool key Tab Tab ctrl+a
xdotool type --delay 30 3
xdotool key Return
sleep 0.5

xdotool key alt+d
answer_dialog "Save Pointer Script:" bash -c "xdotool key ctrl+a && xdotool type --delay 20 '$work/pointers.txt' && xdotool key Return"
for _ in $(seq 50); do [ -s "$work/pointers.txt" ] && break; sleep 0.1; done
[ -s "$work/pointers.txt" ] || fail "no pointer script was written"
grep -q '^#JMP(\$110, \$133)$' "$work/pointers.txt" || fail "the script's text area: $(grep JMP "$work/pointers.txt")"
grep -q '^#W16(\$12)$' "$work/pointers.txt" || fail "the script has no #W16(\$12) line"
echo "the table's strings and pointers are dumped"

sed -i 's/^HELLO<End>$/HELLOTHERE<End>/; s/^WORLD<End>$/WONDERFULWORLD<End>/' "$work/pointers.txt"
grep -q '^WONDERFULWORLD<End>$' "$work/pointers.txt" || fail "the script was not edited: $(cat "$work/pointers.txt")"

focus_window "$pointers"
xdotool key alt+i
answer_dialog "Load Pointer Script:" bash -c "xdotool key ctrl+a && xdotool type --delay 20 '$work/pointers.txt' && xdotool key Return"
# What each range takes is shown first; Yes (the default) writes.
answer_dialog "Tessary" xdotool key Return
sleep 0.5
cmp -s "$work/game.nes" "$work/before.nes" || fail "the insert wrote the file before Save"

focus_window "$main"
xdotool key ctrl+s
for _ in $(seq 50); do cmp -s "$work/game.nes" "$work/before.nes" || break; sleep 0.1; done
for place in 0x10 0x12 0x14; do echo "$place: $(pointed_string $place)"; done
[ "$(pointed_string 0x10)" = HELLOTHERE ] || fail "the pointer at 10 leads to '$(pointed_string 0x10)'"
[ "$(pointed_string 0x12)" = WONDERFULWORLD ] || fail "the pointer at 12 leads to '$(pointed_string 0x12)'"
[ "$(pointed_string 0x14)" = END ] || fail "the pointer at 14 leads to '$(pointed_string 0x14)'"
echo "the saved ROM's pointers lead to the new strings"

# From the second string (now at 0x11B), Find Pointers to Here finds the table: the fields are
# changed first, so only the found table fills them back for the second dump.
xdotool key ctrl+g
find_window "Go to Offset\\.\\.\\."
focus_window "$window"
xdotool type --delay 30 11B
xdotool key Return
sleep 0.5
focus_window "$pointers"
xdotool key alt+f ctrl+a
xdotool type --delay 30 16
xdotool key alt+p
sleep 0.5
# The table's own pointer at 12 is listed first: its neighbours point to string starts. The
# same bytes read big-endian one byte early (81 0B at 11) come later. Return uses the first
# row and reads its table.
xdotool key Return
sleep 0.5
xdotool key alt+d
answer_dialog "Save Pointer Script:" bash -c "xdotool key ctrl+a && xdotool type --delay 20 '$work/found.txt' && xdotool key Return"
for _ in $(seq 50); do [ -s "$work/found.txt" ] && break; sleep 0.1; done
[ -s "$work/found.txt" ] || fail "no script was written from the found table"
for line in '#W16($10)' '#W16($12)' '#W16($14)' 'WONDERFULWORLD<End>'; do
    grep -qxF "$line" "$work/found.txt" || fail "the found table's dump has no line $line: $(cat "$work/found.txt")"
done
echo "Find Pointers to Here finds the table from its second string"

focus_window "$main"
xdotool key ctrl+w
wait_for_exit "Ctrl+W"
