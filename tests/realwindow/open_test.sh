#!/usr/bin/env bash
# Open ROM... and Open Table... from the keys of the running program: each asks with its file
# dialog, and what is typed next goes into the ROM just opened through the table just read.
source "$(dirname "$0")/session.sh"
program=$1

head -c 64 /dev/zero > "$work/game.nes"
head -c 64 /dev/zero > "$work/other.nes"
printf '41=A\r\n' > "$work/game.tbl"
printf '42=B\r\n' > "$work/other.tbl"
first_byte() { od -An -tx1 -N 1 "$1" | tr -d ' \n'; }

start_display
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"

xdotool key ctrl+o
answer_dialog "Open ROM" bash -c "xdotool type --delay 20 '$work/other.nes' && xdotool key Return"
find_window "Tessary - other.nes"
main=$window
echo "Ctrl+O opens another ROM"

focus_window "$main"
xdotool key ctrl+shift+o
# The dialog starts beside the ROM: the bare name is enough.
answer_dialog "Open Table" bash -c "xdotool type --delay 20 'other.tbl' && xdotool key Return"
sleep 0.5
focus_window "$main"
top=$(client_top "$main")
click_at "$main" 400 $(( top + 10 ))  # the text pane's first row
xdotool key ctrl+Home
xdotool type --delay 50 B
sleep 0.3
find_window "Tessary - \\*other.nes"
xdotool key ctrl+s
for _ in $(seq 50); do [ "$(first_byte "$work/other.nes")" = 42 ] && break; sleep 0.1; done
[ "$(first_byte "$work/other.nes")" = 42 ] || fail "B typed after Open Table wrote $(first_byte "$work/other.nes"), not 42"
[ "$(first_byte "$work/game.nes")" = 00 ] || fail "the first ROM was written"
echo "Ctrl+Shift+O reads the table beside the ROM; typing writes its bytes into the ROM opened"

xdotool key ctrl+w
wait_for_exit "Ctrl+W after saving"
