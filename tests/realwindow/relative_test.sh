#!/usr/bin/env bash
# Relative search in a real window: a word stored in a game's own letter order is found by
# its letters' differences, a table is made from the match through the real save dialog and
# loaded through the real question, and the text pane then reads the word.
source "$(dirname "$0")/session.sh"
program=$1

# 1 KiB of zeros with "HERO" stored from 0x0A (11 0E 1B 18) at 0x200; the table given at
# the start knows only 00.
head -c 1024 /dev/zero > "$work/game.nes"
printf '\x11\x0E\x1B\x18' | dd of="$work/game.nes" bs=1 seek=512 conv=notrunc status=none
printf '00=.\r\n' > "$work/start.tbl"

start_display
start_program "$program" "$work/game.nes" "$work/start.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"

xdotool key ctrl+r
find_window "Relative Search\\.\\.\\."
relative=$window
focus_window "$relative"
xdotool type --delay 50 HERO
press_key Return  # Find

# Make Table: the real save dialog, then the real question, answered with Yes (its default).
xdotool key alt+m
answer_dialog "Save Table:" bash -c "xdotool key ctrl+a && xdotool type --delay 20 '$work/hero.tbl' && xdotool key Return"
for _ in $(seq 50); do [ -s "$work/hero.tbl" ] && break; sleep 0.1; done
[ -s "$work/hero.tbl" ] || fail "no table was written"
head -n 1 "$work/hero.tbl" | grep -q '^Relative search: "HERO" at offset 200' ||
    fail "the table starts '$(head -n 1 "$work/hero.tbl")'"
grep -q $'^11=H\r$' "$work/hero.tbl" || fail "the table has no 11=H line"
answer_dialog "Tessary" xdotool key Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Tessary$' >/dev/null 2>&1 || break
    sleep 0.1
done
echo "the table made from the match is saved and loaded"

# Go to the match: it is selected in the text pane, which now reads it through the new table.
focus_window "$relative"
xdotool key alt+g
sleep 0.5
focus_window "$main"
xdotool key ctrl+c
sleep 0.3
copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = HERO ] || fail "the text pane shows '$copied' at the match, not HERO"
echo "the text pane reads HERO at the match"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
xdotool key ctrl+w
wait_for_exit "Ctrl+W"
