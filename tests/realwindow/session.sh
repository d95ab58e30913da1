# Sourced by the real-window tests: an Xvfb of their own, the program started on it, its
# file dialogs answered by typing. Everything started here is ended on exit.
set -euo pipefail

work=$(mktemp -d)
app_pid=
xvfb_pid=

cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# The program keeps its dialogs' folders in the user's settings: give it a home of its own.
export XDG_CONFIG_HOME="$work/config"

fail() {
    echo "$*"
    if [ -f "$work/program.log" ]; then cat "$work/program.log"; fi
    exit 1
}

# Xvfb picks a free display and writes its number to the given descriptor once it listens,
# so no other X server (a desktop, another test) can receive the keys sent here. No reset
# when the last client leaves: a connection made during a reset is refused.
# A test that needs a larger screen sets screen_size first (e.g. 1600x1000x24).
start_display() {
    Xvfb -displayfd 3 -screen 0 "${screen_size:-1024x768x24}" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number=
    for _ in $(seq 100); do
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            cat "$work/xvfb.log"
            fail "Xvfb did not start"
        fi
        # The number is complete once its newline is there.
        if [ "$(wc -l <"$work/display")" -ge 1 ]; then
            number=$(head -n 1 "$work/display")
            break
        fi
        sleep 0.1
    done
    [[ "$number" =~ ^[0-9]+$ ]] || { cat "$work/xvfb.log"; fail "Xvfb did not report its display"; }
    export DISPLAY=":$number"
    unset QT_QPA_PLATFORM
    xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
}

start_program() {  # the program, then its arguments
    "$@" >"$work/program.log" 2>&1 &
    app_pid=$!
}

# Waits for the program to end by itself (a Close that asks nothing); fails when a window
# (a question) keeps it running.
wait_for_exit() {  # what was done
    for _ in $(seq 50); do
        kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" 2>/dev/null || true; app_pid=; return 0; }
        sleep 0.1
    done
    xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null || true
    fail "the program still runs after $1"
}

# Sets `window` to the id of the visible window with exactly this title, waiting for it to
# appear while the program runs.
find_window() {  # title
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for '$1'"
        sleep 0.1
    done
    xdotool search --name '.' getwindowname %@ 2>/dev/null || true
    fail "no window titled '$1'"
}

focus_window() {  # window id
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
}

answer_dialog() {  # title, then the keys to send
    find_window "$1"
    shift
    focus_window "$window"
    "$@"
}

# Answers "Open ROM" with the file and "Open Table" with the table, or cancels it when the
# table is empty; waits for the main window.
open_files() {  # rom, table
    answer_dialog "Open ROM" bash -c "xdotool type --delay 20 '$1' && xdotool key Return"
    if [ -n "$2" ]; then
        answer_dialog "Open Table" bash -c "xdotool type --delay 20 '$2' && xdotool key Return"
    else
        answer_dialog "Open Table" xdotool key Escape
    fi
}

# Clicks at a point of a window, in pixels from its top left corner.
click_at() {  # window id, x, y
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

# A key held the way a person presses it: the program handles the key-down (and whatever
# focus change it makes) before the key-up is sent.
press_key() {  # key
    xdotool keydown "$1"
    sleep 0.4
    xdotool keyup "$1"
    sleep 0.3
}

# How far below the main window's top its client area (the panes and buttons, laid out in
# twips) begins: the menu bar's height, the window's height beyond 4290 twips (286 pixels).
client_top() {  # main window id
    local height
    height=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
    echo $(( height - 286 ))
}
