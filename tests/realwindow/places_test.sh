#!/usr/bin/env bash
# Script Dump with each string at its own place, in a real window: the dump is edited so that
# one string shrinks and another outgrows its place; Script Insert refuses it, naming the long
# string's line, and writes nothing. With that string fixed, the insert puts every string back
# at its offset and pads the short one with the fill typed in Script Dump.
source "$(dirname "$0")/session.sh"
program=$1

# "HELLO", "BYE" and "OK", each ended by 00, from 0x100; zeros around them.
head -c 1024 /dev/zero > "$work/game.nes"
printf 'HELLO\0BYE\0OK\0' | dd of="$work/game.nes" bs=1 seek=256 conv=notrunc status=none
for letter in {A..Z}; do printf '%02X=%s\r\n' "'$letter" "$letter"; done > "$work/game.tbl"
printf '/=00\r\n' >> "$work/game.tbl"

bytes_at() {  # offset, count
    od -An -tx1 -j "$1" -N "$2" "$work/game.nes" | tr -d ' \n'
}

# Window positions, in pixels (twips / 15 at 96 DPI).
start_box=(110 60)
end_box=(110 92)
command_button=(140 124)
places_box=(14 176)
fill_box=(160 201)

# Types the range 100 to 10D (hex) into the open Script Dump or Script Insert window.
type_range() {
    click_at "$window" "${start_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 100
    click_at "$window" "${end_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 10D
}

# Script Insert over the range with the dumped file; leaves `window` on the message shown.
insert_places() {
    xdotool key ctrl+i
    find_window "Script Insert"
    focus_window "$window"
    type_range
    click_at "$window" "${command_button[@]}"
    answer_dialog "Load Script Dump:" bash -c "xdotool type --delay 20 '$work/places.txt' && xdotool key Return"
    find_window "Tessary"
    focus_window "$window"
}

start_display
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"

xdotool key ctrl+d
find_window "Script Dump"
focus_window "$window"
type_range
click_at "$window" "${places_box[@]}"
click_at "$window" "${fill_box[@]}"
xdotool type --delay 30 FF
click_at "$window" "${command_button[@]}"
answer_dialog "Save Script Dump:" bash -c "xdotool key ctrl+a && xdotool type --delay 20 '$work/places.txt' && xdotool key Return"
for _ in $(seq 50); do [ -s "$work/places.txt" ] && break; sleep 0.1; done
[ -s "$work/places.txt" ] || fail "Script Dump wrote no file"
grep -q '^#ADDTBL("game.tbl", Table)$' "$work/places.txt" || fail "the dump does not name game.tbl: $(cat "$work/places.txt")"
grep -q '^// tessary-fill: \$FF$' "$work/places.txt" || fail "the dump has no fill line: $(cat "$work/places.txt")"
line=$(grep -n '^BYE<End>$' "$work/places.txt" | cut -d: -f1)
[ -n "$line" ] || fail "the dump does not hold BYE<End>: $(cat "$work/places.txt")"
echo "Script Dump wrote each string at its own place"

# HELLO shrinks; BYE grows past its 4 bytes.
sed -i -e 's/^HELLO<End>$/HI<End>/' -e 's/^BYE<End>$/GOODBYE<End>/' "$work/places.txt"
focus_window "$main"
insert_places
press_key Return
find_window "Script Insert"  # still open after the refusal: closed for the next try
focus_window "$window"
press_key Escape
find_window "Tessary - game.nes"  # no edit was made
[ "$(bytes_at 256 13)" = "48454c4c4f00425945004f4b00" ] || fail "the refused insert changed the ROM: $(bytes_at 256 13)"
# The window's message lists the run's report, as the command line prints it.
cp "$work/game.nes" "$work/copy.nes"
if "$program" atlas "$work/copy.nes" "$work/places.txt" 2>"$work/atlas.log"; then fail "tessary atlas ran the file"; fi
grep -q "places.txt:$line:1: this string does not fit its place \$106 to \$109 (#JMP at line $((line - 1))): it is 4 bytes too long" \
    "$work/atlas.log" || fail "the refusal does not name line $line: $(cat "$work/atlas.log")"
echo "the string that outgrew its place is refused by its line"

sed -i 's/^GOODBYE<End>$/YO<End>/' "$work/places.txt"
focus_window "$main"
insert_places
press_key Return  # Yes: run it
find_window "Tessary - \\*game.nes"
focus_window "$window"
xdotool key ctrl+s
expected=484900ffffff594f00ff4f4b0000
for _ in $(seq 50); do [ "$(bytes_at 256 14)" = "$expected" ] && break; sleep 0.1; done
[ "$(bytes_at 256 14)" = "$expected" ] || fail "the ROM holds $(bytes_at 256 14) from 0x100, not $expected"
[ "$(bytes_at 0 256)" = "$(head -c 256 /dev/zero | od -An -tx1 | tr -d ' \n')" ] || fail "bytes before 0x100 changed"
echo "every string is back at its offset, the shorter ones padded with FF"

xdotool key ctrl+w
wait_for_exit "Ctrl+W"
