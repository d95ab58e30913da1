#!/usr/bin/env bash
# Starts the real program under Xvfb, answers its real "Open ROM" dialog by typing a path,
# cancels "Open Table" and checks the window title.
set -euo pipefail
program=$1
work=$(mktemp -d)
display_number=$((90 + RANDOM % 500))
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

head -c 4096 /dev/urandom > "$work/game.nes"
Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_number"
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$program" >"$work/program.log" 2>&1 &
app_pid=$!

answer_dialog() {  # title, then the keys to send
    local title=$1; shift
    local id
    id=$(timeout 30 xdotool search --sync --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    if [ -z "$id" ]; then
        echo "dialog '$title' did not appear"
        cat "$work/program.log"
        exit 1
    fi
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    sleep 0.3
    "$@"
}

answer_dialog "Open ROM" bash -c "xdotool type --delay 20 '$work/game.nes' && xdotool key Return"
answer_dialog "Open Table" xdotool key Escape

expected="Tessary - game.nes"
for _ in $(seq 100); do
    if xdotool search --onlyvisible --name "^${expected}\$" >/dev/null 2>&1; then
        # The title is set before the table dialog; the program must live on past the start-up.
        sleep 1
        if ! kill -0 "$app_pid" 2>/dev/null; then
            echo "the program ended after its start-up"
            cat "$work/program.log"
            exit 1
        fi
        echo "window title is '$expected'"
        if [ -n "${TESSARY_SCREENSHOT:-}" ]; then
            sleep 0.5
            import -window root "$TESSARY_SCREENSHOT"
        fi
        exit 0
    fi
    kill -0 "$app_pid" 2>/dev/null || { echo "program ended early"; cat "$work/program.log"; exit 1; }
    sleep 0.1
done
echo "no window titled '$expected'"
xdotool search --name '.' getwindowname %@ 2>/dev/null || true
exit 1
