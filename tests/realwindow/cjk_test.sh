#!/usr/bin/env bash
# Japanese in a real window: a ROM read through a real kana table. A screenshot shows every
# text row as one line beside its hex row (full-width glyphs make no row taller, a row longer
# than the pane does not wrap), and the kana as real glyphs, not empty boxes.
source "$(dirname "$0")/session.sh"
program=$1
table="$(cd "$(dirname "$0")/../data/realdata" && pwd)/medarot1.tbl"

# Six kinds of row, repeated over the page: 16 katakana (80-8F), a row running past the edge
# (21 shows [う"]), 16 hiragana (B7-C6), Latin letters (51-60), another long row (4C shows
# \n\n), kanji and kana (7C shows 円).
bytes() { for b in "$@"; do printf "\\x$b"; done; }
rows=("$(seq 128 143 | xargs printf '%02X ')"
      "$(printf '21 %.0s' $(seq 16))"
      "$(seq 183 198 | xargs printf '%02X ')"
      "$(seq 81 96 | xargs printf '%02X ')"
      "$(printf '4C %.0s' $(seq 16))"
      "7C 91 7C 93 7C 95 7C 97 7C 99 7C 9B 7C 9D 7C 9F")
for row in $(seq 0 15); do
    # shellcheck disable=SC2086  # the row's bytes are separate words
    bytes ${rows[row % 6]}
done > "$work/kana.nes"
head -c 768 /dev/zero >> "$work/kana.nes"
katakana_rows=(0 6) hiragana_row=2 long_row=1

start_display
start_program "$program" "$work/kana.nes" "$table"
find_window "Tessary - kana.nes"
main=$window
focus_window "$main"
sleep 0.5

# Places in the window, in pixels: its layout is given in twips (15 to a pixel at 96 dpi).
width=$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p')
px() { echo $(( $1 * width / 9240 )); }
# Inside each pane's frame, right of where a caret blinks at the start of a row.
hex_x=$(px 120) hex_w=$(( $(px 4800) - $(px 120) ))
text_x=$(px 5400) text_w=$(( $(px 9150) - $(px 5400) ))
pane_y=$(( $(client_top "$main") + $(px 30) )) pane_h=$(( $(px 3450) - $(px 30) ))

shot() {  # file
    import -window "$main" "$1"
}

# The first and last pixel row of every run of rows with ink in an area of a screenshot.
ink_bands() {  # file, x, y, width, height
    convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -compress none pgm:- |
        awk '{ for (i = 1; i <= NF; i++) token[n++] = $i }
             END {
                 w = token[1]; h = token[2]; p = 4
                 for (y = 0; y < h; y++) {
                     ink[y] = 0
                     for (x = 0; x < w; x++) if (token[p++] < 160) ink[y] = 1
                 }
                 inside = 0
                 for (y = 0; y < h; y++) {
                     if (ink[y] && !inside) { top = y; inside = 1 }
                     if (!ink[y] && inside) { print top, y - 1; inside = 0 }
                 }
                 if (inside) print top, h - 1
             }'
}

# Reads a screenshot's rows: hex_bands and text_bands (the ink of each pane's visual lines),
# and text_rows, the hex row beside which each text line lies. Every text line must lie
# beside a hex row, one line to a row.
read_rows() {  # file, what was done
    hex_bands=$(ink_bands "$1" "$hex_x" "$pane_y" "$hex_w" "$pane_h")
    text_bands=$(ink_bands "$1" "$text_x" "$pane_y" "$text_w" "$pane_h")
    [ "$(wc -l <<<"$hex_bands")" -eq 16 ] || fail "$2: the hex pane shows $(wc -l <<<"$hex_bands") rows: $hex_bands"
    text_rows=$(awk -v what="$2" '
        NR == FNR { hex[n++] = ($1 + $2) / 2; next }
        NF == 2 {
            text = ($1 + $2) / 2; best = 0
            for (i = 1; i < n; i++) if ((hex[i] - text) ^ 2 < (hex[best] - text) ^ 2) best = i
            if ((hex[best] - text) ^ 2 > 2.5 ^ 2 || best in taken) {
                printf "%s: a text line at %d-%d lies beside no hex row of its own\n", what, $1, $2 > "/dev/stderr"
                bad = 1
            }
            taken[best] = 1
            print best
        }
        END { exit bad }' <(echo "$hex_bands") <(echo "$text_bands")) ||
        fail "$2: the text rows are not beside the hex rows (hex rows at $(echo $hex_bands); text lines at" \
            "$(echo $text_bands))"
}

# The pixels of one text line of a screenshot, as a checksum.
line_pixels() {  # file, line
    local band
    read -r -a band <<<"$(sed -n "$(($2 + 1))p" <<<"$text_bands")"
    convert "$1" -crop "${text_w}x$((band[1] - band[0] + 1))+$text_x+$((pane_y + band[0]))" +repage gray:- | md5sum
}

shot "$work/start.png"
read_rows "$work/start.png" "at the start"
[ "$(echo $text_rows)" = "$(echo {0..15})" ] ||
    fail "the text pane shows $(wc -l <<<"$text_rows") lines beside the hex rows $(echo $text_rows), not 16 rows"
[ "$(line_pixels "$work/start.png" "${katakana_rows[0]}")" = "$(line_pixels "$work/start.png" "${katakana_rows[1]}")" ] ||
    fail "two rows of the same katakana look different"
[ "$(line_pixels "$work/start.png" "${katakana_rows[0]}")" != "$(line_pixels "$work/start.png" "$hiragana_row")" ] ||
    fail "katakana and hiragana look the same: the kana are drawn as empty boxes"
# The long row runs to the pane's right edge (it is long enough to need more room).
read -r -a band <<<"$(sed -n "$((long_row + 1))p" <<<"$text_bands")"
[ -n "$(ink_bands "$work/start.png" $((text_x + text_w - 12)) $((pane_y + band[0])) 12 $((band[1] - band[0] + 1)))" ] ||
    fail "the long row does not reach the pane's right edge"
echo "16 text rows beside the 16 hex rows; kana are real glyphs; long rows stay one line"

# Go to the long row's last byte: the page starts at that row, and the text pane moves
# sideways to the caret near the row's end, past the whole of the short Latin row (page row
# 2); the rows it still shows stay beside their hex rows.
xdotool key ctrl+g
find_window "Go to Offset\\.\\.\\."
focus_window "$window"
xdotool type --delay 30 1F
xdotool key Return
sleep 0.8
shot "$work/caret.png"
read_rows "$work/caret.png" "with the caret at the long row's end"
grep -qx 0 <<<"$text_rows" || fail "the text pane does not show the caret's row (lines beside rows $(echo $text_rows))"
! grep -qx 2 <<<"$text_rows" || fail "the text pane did not move sideways to a caret past its edge"
echo "the text pane moves sideways to a caret past its edge; its rows stay beside the hex rows"

xdotool key ctrl+w
wait_for_exit "Ctrl+W"
