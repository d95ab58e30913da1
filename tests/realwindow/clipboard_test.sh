#!/usr/bin/env bash
# Copy and paste through the real X clipboard: a drag in the hex pane selects bytes in both
# panes, Ctrl+C gives them to other programs as the focused pane shows them, and Ctrl+V
# writes another program's text over the bytes, as hex digits in the hex pane and through
# the table in the text pane. The saved ROM holds what was pasted.
source "$(dirname "$0")/session.sh"
program=$1

# "ABCD" at the start of 1024 zeros.
head -c 1024 /dev/zero > "$work/game.nes"
printf 'ABCD' | dd of="$work/game.nes" bs=1 seek=0 conv=notrunc status=none
printf '41=A\r\n42=B\r\n43=C\r\n44=D\r\n5A=Z\r\n' > "$work/game.tbl"

start_display
start_program "$program"
open_files "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"
top=$(client_top "$main")

clip_pid=
offer() {  # text another program puts on the clipboard
    if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi
    printf '%s' "$1" | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
    clip_pid=$!
    sleep 0.3
}
copied() {
    timeout 5 xclip -o -selection clipboard 2>/dev/null || true
}
trap 'if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi; cleanup' EXIT

# --- A drag over the first four bytes' digits selects them; each pane copies them its way.
xdotool mousemove --window "$main" 5 $(( top + 8 )) mousedown 1
sleep 0.2
xdotool mousemove --window "$main" 70 $(( top + 8 ))
sleep 0.2
xdotool mouseup 1
sleep 0.3
xdotool key ctrl+c
sleep 0.3
[ "$(copied)" = "41 42 43 44" ] || fail "the hex pane copied '$(copied)' after the drag, not '41 42 43 44'"
xdotool key Tab  # to the text pane; the selection stays
sleep 0.3
xdotool key ctrl+c
sleep 0.3
[ "$(copied)" = "ABCD" ] || fail "the text pane copied '$(copied)', not 'ABCD'"
echo "a drag selects bytes that each pane copies as it shows them"

# --- Pasting another program's text: hex digits in the hex pane (on byte 16), table text in
# the text pane (on byte 32).
xdotool key shift+Tab
sleep 0.3
xdotool key Down  # the caret one row down: byte 16
sleep 0.3
offer "31 32"
xdotool key ctrl+v
sleep 0.3
xdotool key Tab
sleep 0.3
xdotool key Down  # byte 32
sleep 0.3
offer "ZZ"
xdotool key ctrl+v
sleep 0.3
xdotool key ctrl+s

bytes_at() {  # offset, count
    od -An -tx1 -j "$1" -N "$2" "$work/game.nes" | tr -d ' \n'
}
for _ in $(seq 50); do [ "$(bytes_at 32 2)" = 5a5a ] && break; sleep 0.1; done
[ "$(bytes_at 0 4)" = 41424344 ] || fail "the saved ROM starts $(bytes_at 0 4), not 41424344"
[ "$(bytes_at 16 3)" = 313200 ] || fail "the hex paste saved $(bytes_at 16 3) at 16, not 313200"
[ "$(bytes_at 32 3)" = 5a5a00 ] || fail "the text paste saved $(bytes_at 32 3) at 32, not 5a5a00"
[ "$(stat -c %s "$work/game.nes")" = 1024 ] || fail "the ROM's length changed"
echo "pasted hex digits and table text reach the saved ROM"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
