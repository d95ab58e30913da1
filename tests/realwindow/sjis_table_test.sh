#!/usr/bin/env bash
# A Shift-JIS table of two-byte keys in a real window: Script Dump writes the kana and the
# end entry's text, and Script Insert reads that script back to the same bytes elsewhere.
source "$(dirname "$0")/session.sh"
program=$1

# あ い A <END>, then zeros.
{ printf '\x82\xa0\x82\xa2\x41\xff'; head -c 1018 /dev/zero; } > "$work/game.nes"
printf '82A0=\x82\xa0\r\n82A2=\x82\xa2\r\n41=A\r\n/FF=<END>\r\n' > "$work/game.tbl"

bytes_at() { od -An -tx1 -j "$1" -N "$2" "$work/game.nes" | tr -d ' \n'; }

# Window positions, in pixels (twips / 15 at 96 DPI); both windows place them alike.
start_box=(110 60)
end_box=(110 92)
run_button=(140 124)

fill_range() {
    click_at "$window" "${start_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 "$1"
    click_at "$window" "${end_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 "$2"
    click_at "$window" "${run_button[@]}"
}

start_display
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - \\*?game.nes"
focus_window "$window"

xdotool key ctrl+d
find_window "Script Dump"
focus_window "$window"
fill_range 0 6
answer_dialog "Save Script Dump:" bash -c "xdotool type --delay 20 '$work/script.txt' && xdotool key Return"
for _ in $(seq 50); do [ -s "$work/script.txt" ] && break; sleep 0.1; done
printf 'Start: 0 End: 6\r\n\r\n\x82\xa0\x82\xa2A<END>\r\n' > "$work/expected.txt"
cmp -s "$work/script.txt" "$work/expected.txt" ||
    fail "the dump wrote $(od -An -c "$work/script.txt" | tr -s ' ' | tr -d '\n')"
echo "Script Dump writes the kana and the end text in Shift-JIS"

find_window "Tessary - \\*?game.nes"
focus_window "$window"
xdotool key ctrl+i
find_window "Script Insert"
focus_window "$window"
fill_range 10 16
answer_dialog "Load Script Dump:" bash -c "xdotool type --delay 20 '$work/script.txt' && xdotool key Return"
find_window "Tessary - \\*?game.nes"
focus_window "$window"
xdotool key ctrl+s
for _ in $(seq 50); do [ "$(bytes_at 16 6)" = 82a082a241ff ] && break; sleep 0.1; done
[ "$(bytes_at 16 6)" = 82a082a241ff ] || fail "the insert wrote $(bytes_at 16 6), not 82 a0 82 a2 41 ff"
[ "$(bytes_at 0 6)" = 82a082a241ff ] || fail "the bytes dumped changed: $(bytes_at 0 6)"
echo "Script Insert reads the dump back to the same bytes"
