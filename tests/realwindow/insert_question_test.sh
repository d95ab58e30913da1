#!/usr/bin/env bash
# Script Insert's question in a real window: a script with a character no entry covers, or
# one whose bytes are fewer than the range holds, is asked about in a real message box;
# Escape writes nothing (Close then asks nothing), and Return (Yes) writes what the table
# covers.
source "$(dirname "$0")/session.sh"
program=$1

head -c 1024 /dev/zero > "$work/game.nes"
printf '41=A\r\n42=B\r\n*=0A\r\n/=00\r\n' > "$work/game.tbl"
printf 'Start: 0 End: 4\r\n\r\nAxB' > "$work/script.txt"
printf 'Start: 0 End: 4\r\n\r\nAB' > "$work/short.txt"

byte_pair() { od -An -tx1 -N 2 "$work/game.nes" | tr -d ' \n'; }

# Window positions, in pixels (twips / 15 at 96 DPI).
start_box=(110 60)
end_box=(110 92)
insert_button=(140 124)

# Opens Script Insert with the range 0 to 10 (hex), presses Insert... and picks the script
# (script.txt, or the file named).
insert_script() {
    local script=${1:-$work/script.txt}
    xdotool key ctrl+i
    find_window "Script Insert"
    focus_window "$window"
    click_at "$window" "${start_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 0
    click_at "$window" "${end_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 10
    click_at "$window" "${insert_button[@]}"
    answer_dialog "Load Script Dump:" bash -c "xdotool type --delay 20 '$script' && xdotool key Return"
    find_window "Tessary"  # the question
    focus_window "$window"
}

start_display
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - \\*?game.nes"
focus_window "$window"

insert_script
press_key Escape
find_window "Tessary - \\*?game.nes"
focus_window "$window"
xdotool key ctrl+w
wait_for_exit "Escape in the insert's question and Ctrl+W"
[ "$(byte_pair)" = 0000 ] || fail "Escape in the question still wrote $(byte_pair)"
echo "Escape in the insert's question writes nothing"

# Two bytes for a range of 16: asked about even though every character has an entry.
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - \\*?game.nes"
focus_window "$window"
insert_script "$work/short.txt"
press_key Escape
find_window "Tessary - \\*?game.nes"
focus_window "$window"
xdotool key ctrl+w
wait_for_exit "Escape in the shorter script's question and Ctrl+W"
[ "$(byte_pair)" = 0000 ] || fail "Escape in the shorter script's question still wrote $(byte_pair)"
echo "Escape in the question about a shorter script writes nothing"

start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - \\*?game.nes"
focus_window "$window"
insert_script
press_key Return
find_window "Tessary - \\*?game.nes"
focus_window "$window"
xdotool key ctrl+s
for _ in $(seq 50); do [ "$(byte_pair)" = 4142 ] && break; sleep 0.1; done
[ "$(byte_pair)" = 4142 ] || fail "Yes in the insert's question wrote $(byte_pair), not 41 42"
echo "Yes in the insert's question writes the covered characters"
