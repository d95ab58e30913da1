#!/usr/bin/env bash
# Keys in a real window, where a key-up goes to whichever box has the focus when the key is
# let go: a Tab's key-up arrives at the pane the Tab moved to, and Enter's key-up in the
# Search box arrives at the pane the search focused.
source "$(dirname "$0")/session.sh"
program=$1

# Zeros, with 41 42 ("AB" through the table) at offset 496.
head -c 1024 /dev/zero > "$work/game.nes"
printf 'AB' | dd of="$work/game.nes" bs=1 seek=496 conv=notrunc status=none
printf '41=A\r\n42=B\r\n' > "$work/game.tbl"

start_display
start_program "$program"
open_files "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"

byte_at() {  # offset
    od -An -tx1 -j "$1" -N 1 "$work/game.nes" | tr -d ' \n'
}

# Window positions, in pixels (twips / 15 at 96 DPI); the main window's below its menu bar.
top=$(client_top "$main")
hex_pane=(150 $(( top + 100 )))
save_button=(32 $(( top + 248 )))
search_button=(188 $(( top + 272 )))
search_text_option=(14 30)
search_hex_option=(62 32)
search_box=(150 68)

# --- A Tab back into the hex pane pins the caret to a half-typed byte.
click_at "$main" "${hex_pane[@]}"
xdotool key ctrl+Home    # the hex caret before the first byte
xdotool key 4            # half types byte 0
xdotool key Tab          # to the text pane
xdotool key Right        # the text pane moves the hex caret on by one byte
xdotool key shift+Tab    # back to the hex pane: its key-up puts the caret back on byte 0
xdotool key 1            # so this completes byte 0
sleep 0.3
click_at "$main" "${save_button[@]}"
for _ in $(seq 50); do [ "$(byte_at 0)" = 41 ] && break; sleep 0.1; done
[ "$(byte_at 0)" = 41 ] && [ "$(byte_at 1)" = 00 ] ||
    fail "after 4, Tab, Right, Shift+Tab, 1 the first bytes are $(byte_at 0) $(byte_at 1), not 41 00"
echo "Shift+Tab's key-up pins the caret to the half-typed byte"

# --- Enter in the Search box leaves the match selected in the pane it focuses; Ctrl+C
# there copies the selection.
click_at "$main" "${search_button[@]}"
find_window "Search\\.\\.\\."
search=$window

search_with_enter() {  # option position, text typed, what the focused pane must copy
    focus_window "$search"
    click_at "$search" "$1" "$2"
    click_at "$search" "${search_box[@]}"
    xdotool type --delay 50 "$3"
    press_key Return
    xdotool key ctrl+c
    sleep 0.3
    local copied
    copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [ "$copied" = "$4" ] || fail "Enter searching for '$3' left '$copied' selected, not '$4'"
    echo "Enter searching for '$3' leaves '$4' selected"
}

search_with_enter "${search_hex_option[@]}" 4142 "41 42"
search_with_enter "${search_text_option[@]}" AB AB
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
