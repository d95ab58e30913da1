#!/usr/bin/env bash
# Zoom in the real window: Ctrl+= and Ctrl++ (Shift and =, as a user types it) make the whole
# window larger in steps, 200 % is about twice the size, the zoom is kept for the next start,
# and Ctrl+0 brings the window back to its size. Set TESSARY_ZOOM_SHOT to a file name to keep
# a screenshot of the window at 200 %.
screen_size=1600x1000x24
source "$(dirname "$0")/session.sh"
program=$1

# Words through a table of the letters, the blank and the full stop.
for _ in $(seq 24); do printf 'THE HERO SETS OUT AT DAWN. '; done | head -c 1024 > "$work/game.nes"
{
    for code in $(seq 65 90); do printf '%02X=%b\r\n' "$code" "\\x$(printf '%02x' "$code")"; done
    printf '20= \r\n2E=.\r\n'
} > "$work/game.tbl"

size_of() {  # window id: "width height"
    xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | tr '\n' ' '
}
# True when the percent of a over b lies within lo..hi.
ratio_between() {  # a b lo hi
    local percent=$(( $1 * 100 / $2 ))
    [ "$percent" -ge "$3" ] && [ "$percent" -le "$4" ]
}

start_display
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"
read -r width height <<<"$(size_of "$main")"

xdotool key ctrl+equal ctrl+plus ctrl+equal ctrl+plus
sleep 0.5
read -r width2 height2 <<<"$(size_of "$main")"
ratio_between "$width2" "$width" 195 205 || fail "at 200 % the window is $width2 wide, from $width"
ratio_between "$height2" "$height" 185 205 || fail "at 200 % the window is $height2 high, from $height"
echo "Ctrl+= and Ctrl++ zoom the window to 200 %: ${width}x$height to ${width2}x$height2"
if [ -n "${TESSARY_ZOOM_SHOT:-}" ]; then import -window "$main" "$TESSARY_ZOOM_SHOT"; fi

xdotool key ctrl+q
wait_for_exit "Ctrl+Q"
start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"
[ "$(size_of "$main")" = "$width2 $height2 " ] || fail "the next start is $(size_of "$main"), not ${width2}x$height2"
echo "the next start keeps the zoom"

xdotool key ctrl+minus
sleep 0.5
read -r width3 _ <<<"$(size_of "$main")"
ratio_between "$width3" "$width" 170 180 || fail "Ctrl+- from 200 % made the window $width3 wide, from $width"
xdotool key ctrl+0
sleep 0.5
[ "$(size_of "$main")" = "$width $height " ] || fail "Ctrl+0 left the window at $(size_of "$main"), not ${width}x$height"
echo "Ctrl+- steps down and Ctrl+0 brings the window back to its size"

# The desktop's own scale (here Qt's QT_SCALE_FACTOR, as a 150 % desktop gives) comes first;
# the zoom multiplies it.
xdotool key ctrl+q
wait_for_exit "Ctrl+Q"
QT_SCALE_FACTOR=1.5 start_program "$program" "$work/game.nes" "$work/game.tbl"
find_window "Tessary - game.nes"
main=$window
focus_window "$main"
read -r width4 _ <<<"$(size_of "$main")"
ratio_between "$width4" "$width" 145 155 || fail "at a desktop scale of 150 % the window is $width4 wide, from $width"
xdotool key ctrl+equal
sleep 0.5
read -r width5 _ <<<"$(size_of "$main")"
ratio_between "$width5" "$width" 182 193 || fail "125 % on a 150 % desktop made the window $width5 wide, from $width"
echo "the zoom multiplies the desktop's scale: $width4 wide at 150 %, $width5 with 125 % on top"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
