#!/usr/bin/env bash
# Files named on the command line, undo, redo and the command keys in a real window: the
# keys go through the X server to whichever pane has the focus, as a user's do.
source "$(dirname "$0")/session.sh"
program=$1

head -c 1024 /dev/zero > "$work/game.nes"
printf '41=A\r\n42=B\r\n' > "$work/game.tbl"

byte_at() {  # offset
    od -An -tx1 -j "$1" -N 1 "$work/game.nes" | tr -d ' \n'
}

hex_pane=(150 100)

# Starts on the files given, with no dialog, and types 41 in the hex pane at byte 0 and B in
# the text pane, where its caret follows to byte 1.
start_and_type() {
    start_program "$program" "$work/game.nes" "$work/game.tbl"
    find_window "Tessary - game.nes"
    main=$window
    if xdotool search --onlyvisible --name '^Open (ROM|Table)$' >/dev/null 2>&1; then
        fail "a file dialog opened although both files were given"
    fi
    focus_window "$main"
    click_at "$main" "${hex_pane[@]}"
    xdotool key ctrl+Home
    xdotool type --delay 50 41
    xdotool key Tab
    xdotool type --delay 50 B
    sleep 0.3
}

start_display

# --- Two undos take both bytes back, so Close (Ctrl+W) asks nothing and writes nothing.
start_and_type
xdotool key ctrl+z
xdotool key ctrl+z
xdotool key ctrl+w
wait_for_exit "two edits undone and Ctrl+W"
[ "$(od -An -tx1 -N 2 "$work/game.nes" | tr -d ' \n')" = 0000 ] || fail "the file changed without a save"
echo "Ctrl+Z twice restores the bytes; Close asks nothing"

# --- Redo makes the first edit again, Ctrl+S saves it, and Close then asks nothing.
start_and_type
xdotool key ctrl+z
xdotool key ctrl+z
xdotool key ctrl+y
xdotool key ctrl+s
for _ in $(seq 50); do [ "$(byte_at 0)" = 41 ] && break; sleep 0.1; done
[ "$(byte_at 0)" = 41 ] && [ "$(byte_at 1)" = 00 ] ||
    fail "after two undos, a redo and Ctrl+S the file starts $(byte_at 0) $(byte_at 1), not 41 00"
xdotool key ctrl+w
wait_for_exit "a saved redo and Ctrl+W"
echo "Ctrl+Y redoes the first edit and Ctrl+S saves it"
