#!/usr/bin/env bash
# Starts the real program under Xvfb, answers its real "Open ROM" dialog by typing a path,
# cancels "Open Table" and checks the window title.
source "$(dirname "$0")/session.sh"
program=$1

head -c 4096 /dev/urandom > "$work/game.nes"
start_display
start_program "$program"
open_files "$work/game.nes" ""

expected="Tessary - game.nes"
for _ in $(seq 100); do
    if xdotool search --onlyvisible --name "^${expected}\$" >/dev/null 2>&1; then
        # The title is set before the table dialog; the program must live on past the start-up.
        sleep 1
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended after its start-up"
        echo "window title is '$expected'"
        if [ -n "${TESSARY_SCREENSHOT:-}" ]; then
            sleep 0.5
            import -window root "$TESSARY_SCREENSHOT"
        fi
        exit 0
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "program ended early"
    sleep 0.1
done
xdotool search --name '.' getwindowname %@ 2>/dev/null || true
fail "no window titled '$expected'"
