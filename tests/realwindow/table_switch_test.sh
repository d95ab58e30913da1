#!/usr/bin/env bash
# A table that switches to a sub-table in a real window: Script Dump writes the text as the
# game reads it (the switch as nothing, the sub-table's character as itself), and Script
# Insert writes the same bytes back elsewhere, the switch included, saved to disk.
source "$(dirname "$0")/session.sh"
program=$1

# あ い, the switch 60, 誰 (in S1), [END], then zeros.
{ printf '\x8a\x8b\x60\xfd\x00'; head -c 1019 /dev/zero; } > "$work/game.nes"
printf '@main\r\n8A=あ\r\n8B=い\r\n!60=,<@S1>:1\r\n/00=[END]\r\n@S1\r\nFD=誰\r\n@S2\r\n68=０\r\n' > "$work/game.tbl"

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
fill_range 0 5
answer_dialog "Save Script Dump:" bash -c "xdotool type --delay 20 '$work/script.txt' && xdotool key Return"
for _ in $(seq 50); do [ -s "$work/script.txt" ] && break; sleep 0.1; done
printf 'Start: 0 End: 5\r\n\r\nあい誰[END]\r\n' > "$work/expected.txt"
cmp -s "$work/script.txt" "$work/expected.txt" ||
    fail "the dump wrote $(od -An -c "$work/script.txt" | tr -s ' ' | tr -d '\n')"
echo "Script Dump writes the sub-table's character without the switch"

find_window "Tessary - \\*?game.nes"
focus_window "$window"
xdotool key ctrl+i
find_window "Script Insert"
focus_window "$window"
fill_range 10 15
answer_dialog "Load Script Dump:" bash -c "xdotool type --delay 20 '$work/script.txt' && xdotool key Return"
find_window "Tessary - \\*?game.nes"
focus_window "$window"
xdotool key ctrl+s
for _ in $(seq 50); do [ "$(bytes_at 16 5)" = 8a8b60fd00 ] && break; sleep 0.1; done
[ "$(bytes_at 16 5)" = 8a8b60fd00 ] || fail "the insert wrote $(bytes_at 16 5), not 8a 8b 60 fd 00"
[ "$(bytes_at 0 5)" = 8a8b60fd00 ] || fail "the bytes dumped changed: $(bytes_at 0 5)"
echo "Script Insert writes the switch and the character back, saved on disk"

# --- The sub-table in a file of its own, both chosen in one Open Table dialog.
printf '@main\r\n8A=あ\r\n8B=い\r\n!60=,<@S1>:1\r\n/00=[END]\r\n' > "$work/main.tbl"
printf '@S1\r\nFD=誰\r\n' > "$work/sub.tbl"
find_window "Tessary - \\*?game.nes"
main=$window
focus_window "$main"
xdotool key ctrl+shift+o
answer_dialog "Open Table" bash -c "xdotool type --delay 20 '\"main.tbl\" \"sub.tbl\"' && xdotool key Return"
find_window "Tessary - \\*?game.nes"
focus_window "$main"

copied() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
# The page's first bytes, copied from the text pane as it shows them.
top=$(client_top "$main")
click_at "$main" 5 $(( top + 8 ))
xdotool key Tab
sleep 0.3
xdotool key ctrl+a
sleep 0.3
xdotool key ctrl+c
sleep 0.3
[[ "$(copied)" == あい誰\[END\]* ]] || fail "the page through main.tbl and sub.tbl reads '$(copied | head -c 40)'"
echo "two table files chosen together read through a switch from one into the other"
