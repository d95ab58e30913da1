#!/usr/bin/env bash
# The main window's shortcuts pressed in each tool window of the real program: none of them
# may save the ROM, close the program, undo, redo, reload the table or open a window. Under
# X a key reaches whichever window has the focus, as a user's does.
source "$(dirname "$0")/session.sh"
program=$1

head -c 1024 /dev/zero > "$work/game.nes"
printf '41=A\r\n42=B\r\n' > "$work/game.tbl"

first_bytes() { od -An -tx1 -N 3 "$work/game.nes" | tr -d ' \n'; }
visible_windows() { xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sort; }
# The zoom keys would change the main window's size.
main_size() { xdotool getwindowgeometry --shell "$main" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }

hex_pane=(150 100)
saved=
# Paste first, while the clipboard holds what another program offered; Select Page and Copy
# last, as they change what a tool window's box holds and puts on the clipboard.
risky_keys=(ctrl+v ctrl+s ctrl+p ctrl+w ctrl+q ctrl+t F5 ctrl+z ctrl+y ctrl+shift+z ctrl+g ctrl+f ctrl+r ctrl+d ctrl+i F1
    F3 ctrl+shift+p ctrl+shift+a ctrl+o ctrl+shift+o ctrl+b ctrl+equal ctrl+plus ctrl+minus ctrl+0 ctrl+a ctrl+c)
# Paste, Select Page and Copy are the table editor's own keys.
editor_keys=(ctrl+v ctrl+a ctrl+c)

# Hex digits another program put on the clipboard: a paste into the document shows at the next save.
clip_pid=
offer() {
    if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi
    printf '%s' "$1" | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
    clip_pid=$!
    sleep 0.3
}
trap 'if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi; cleanup' EXIT

start_display
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window

# Byte 0 typed and kept, byte 1 typed and undone: a stray Ctrl+S writes 41, a stray Ctrl+Z
# takes the 41 back, a stray Ctrl+Y brings the 42 back.
focus_window "$main"
click_at "$main" "${hex_pane[@]}"
xdotool key ctrl+Home
xdotool type --delay 50 41
# Typing on at the next byte is one undo step: Ctrl+Home ends the first, so the undo takes
# back only the second, 41 42 typed over bytes 0 and 1.
xdotool key ctrl+Home
xdotool type --delay 50 4142
xdotool key ctrl+z
sleep 0.3
saved=000000

# Opens a tool window with its key from the hex pane and gives it the focus. The main
# window gets the focus back without a click: the tool windows may lie over it.
open_tool() {  # key, title
    focus_window "$main"
    xdotool key "$1"
    find_window "$2"
    tool=$window
    focus_window "$tool"
    [ "$(xdotool getwindowfocus)" = "$tool" ] || fail "'$2' does not have the focus"
}

# Sends the keys to the focused tool window; nothing of the main window's may happen.
press_in_tool() {  # title, keys...
    local title=$1
    shift
    local before size
    offer 4242
    before=$(visible_windows)
    size=$(main_size)
    xdotool key --delay 150 "$@"
    sleep 0.5
    [ "$(main_size)" = "$size" ] || fail "keys pressed in '$title' zoomed the main window from [$size] to [$(main_size)]"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended on keys pressed in '$title'"
    [ "$(visible_windows)" = "$before" ] ||
        fail "keys pressed in '$title' changed the windows from [$before] to [$(visible_windows)]"
    [ "$(first_bytes)" = "$saved" ] || fail "keys pressed in '$title' wrote the ROM: $(first_bytes)"
    [ "$(xdotool getwindowfocus)" = "$tool" ] || fail "keys pressed in '$title' took the focus away"
    echo "the main window's keys do nothing in '$title'"
}

for tool_window in "ctrl+g|Go to Offset\\.\\.\\." "ctrl+f|Search\\.\\.\\." "ctrl+r|Relative Search\\.\\.\\." \
    "ctrl+d|Script Dump" "ctrl+i|Script Insert" "F1|About" "ctrl+p|Pointer Tables"; do
    open_tool "${tool_window%%|*}" "${tool_window#*|}"
    press_in_tool "${tool_window#*|}" "${risky_keys[@]}"
    # Escape is the tool window's own key: it closes that window and nothing else.
    xdotool key Escape
    for _ in $(seq 30); do xdotool search --onlyvisible --name "^${tool_window#*|}\$" >/dev/null 2>&1 || break; sleep 0.1; done
    xdotool search --onlyvisible --name "^${tool_window#*|}\$" >/dev/null 2>&1 && fail "Escape left '${tool_window#*|}' open"
    kill -0 "$app_pid" 2>/dev/null || fail "Escape in '${tool_window#*|}' ended the program"
    [ "$(first_bytes)" = "$saved" ] || fail "Escape in '${tool_window#*|}' wrote the ROM: $(first_bytes)"
    echo "Escape closes '${tool_window#*|}'"
done

# Ctrl+S in the main window saves exactly the one kept edit: nothing was undone or redone.
focus_window "$main"
xdotool key ctrl+s
for _ in $(seq 50); do [ "$(first_bytes)" = 410000 ] && break; sleep 0.1; done
[ "$(first_bytes)" = 410000 ] || fail "after the tool windows, Ctrl+S saved $(first_bytes), not 41 00 00"
echo "Ctrl+S in the main window saves the document as it was"
saved=410000

# The table editor keeps the focus while open, so it comes last. A line typed there
# survives the main window's keys, and its own Ctrl+S saves the table, not the ROM.
# An unsaved 42 over byte 0 shows a stray save of the ROM.
xdotool key ctrl+Home
xdotool type --delay 50 42
sleep 0.3
open_tool ctrl+t ".*game\\.tbl.*"
press_in_tool "the table editor" ctrl+z  # the box has nothing to undo yet
xdotool key ctrl+End  # after the last line's end
xdotool type --delay 50 '43=C'
keys_but_save=()
for key in "${risky_keys[@]}"; do
    [ "$key" = ctrl+s ] || [ "$key" = ctrl+z ] || [[ " ${editor_keys[*]} " == *" $key "* ]] || keys_but_save+=("$key")
done
before=$(visible_windows)
xdotool key --delay 150 "${keys_but_save[@]}" ctrl+s
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended on keys pressed in the table editor"
[ "$(visible_windows)" = "$before" ] || fail "keys pressed in the table editor changed the windows to [$(visible_windows)]"
for _ in $(seq 30); do grep -q '^43=C' "$work/game.tbl" && break; sleep 0.1; done
[ "$(od -An -tx1 "$work/game.tbl" | tr -d ' \n')" = "$(printf '41=A\r\n42=B\r\n43=C\r\n' | od -An -tx1 | tr -d ' \n')" ] ||
    fail "Ctrl+S in the table editor wrote [$(cat -A "$work/game.tbl")], not the typed line"
[ "$(first_bytes)" = 410000 ] || fail "keys pressed in the table editor wrote the ROM: $(first_bytes)"
echo "the typed table line survives the main window's keys; the editor's Ctrl+S saves the table"
