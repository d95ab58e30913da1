#!/usr/bin/env bash
# A save killed half way: the program is sent SIGKILL while Ctrl+S writes tens of MiB of a
# Script Insert into a large ROM. The ROM left behind must be its old bytes, its new bytes,
# or a mix with the save's journal beside it. A whole ROM with the journal is kept as it is
# at the next open, the journal removed; for a mix, answering Yes to the question about
# the interrupted save must give back the old file byte for byte, through the same inode,
# with no journal left.
source "$(dirname "$0")/session.sh"
program=$1
export LC_ALL=C
# Journals that cannot go beside the ROM would go here, never into the user's home.
export XDG_STATE_HOME="$work/state"

rom="$work/game.bin"
journal="$work/.game.bin.tessary-journal"
old="$work/old.bin"
new="$work/new.bin"
rom_size=$((64 << 20))
printf '41=A\r\n*=0A\r\n/=00\r\n' > "$work/game.tbl"
# Random bytes: no 4 KiB page of them is all "A", so every page the insert covers changes.
head -c "$rom_size" /dev/urandom > "$old"
cp "$old" "$rom"
inode=$(stat -c %i "$rom")

# Window positions in Script Insert, in pixels (twips / 15 at 96 DPI). Its range is typed in
# hex and ends before its ending offset.
start_box=(110 60)
end_box=(110 92)
insert_button=(140 124)

state_journals() { find "$work/state" -type f 2>/dev/null | wc -l; }

# Opens the ROM, inserts a script of `count` "A" characters at offset 0 and waits for the
# insert to finish, leaving the main window focused.
insert_script() {  # count
    printf 'Start: 0 End: %X\r\n\r\n' "$1" > "$work/script.txt"
    head -c "$1" /dev/zero | tr '\0' A >> "$work/script.txt"
    { head -c "$1" /dev/zero | tr '\0' A; tail -c +$(($1 + 1)) "$old"; } > "$new"
    start_program "$program" "$rom" "$work/game.tbl"
    find_window "Tessary - \\*?game.bin"
    focus_window "$window"
    xdotool key ctrl+i
    find_window "Script Insert"
    focus_window "$window"
    click_at "$window" "${start_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 0
    click_at "$window" "${end_box[@]}"
    xdotool key ctrl+a && xdotool type --delay 30 "$(printf %X "$1")"
    click_at "$window" "${insert_button[@]}"
    answer_dialog "Load Script Dump:" bash -c "xdotool type --delay 20 '$work/script.txt' && xdotool key Return"
    # The window hides once the insert is in the document.
    for _ in $(seq 600); do
        [ -z "$(xdotool search --onlyvisible --name '^Script Insert$' 2>/dev/null || true)" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the insert"
        sleep 0.1
    done
    [ -z "$(xdotool search --onlyvisible --name '^Script Insert$' 2>/dev/null || true)" ] ||
        fail "the insert of $1 characters did not finish"
    find_window "Tessary - \\*?game.bin"
    focus_window "$window"
}

# Presses Ctrl+S and kills the program with SIGKILL as soon as the ROM's first bytes are
# the new ones. The loop uses only shell builtins, so it looks every few microseconds.
save_and_kill() {
    xdotool key ctrl+s
    local head= seen_journal=no
    local end=$((SECONDS + 30))
    while :; do
        [ -e "$journal" ] && seen_journal=yes
        IFS= read -r -N 8 -d '' head < "$rom" 2>/dev/null || true
        [ "$head" = AAAAAAAA ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before the save changed the ROM"
        [ "$SECONDS" -lt "$end" ] || fail "the save did not change the ROM within 30 s"
    done
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    echo "journal seen during the save: $seen_journal"
}

# Opens the ROM again, answers the dialog that comes first with Return (Yes, the default
# button, to the question about an interrupted save; OK to a message) and closes it.
open_and_answer() {  # what is being waited for
    start_program "$program" "$rom" "$work/game.tbl"
    answer_dialog "Tessary" xdotool key Return
    find_window "Tessary - \\*?game.bin"
    focus_window "$window"
    xdotool key ctrl+w
    wait_for_exit "$1"
}

start_display
left=
for count in $((24 << 20)) $((48 << 20)) $rom_size; do
    insert_script "$count"
    save_and_kill
    if cmp -s "$rom" "$old"; then what="its old bytes"
    elif cmp -s "$rom" "$new"; then what="its new bytes"
    else what="a mix of old and new bytes"
    fi
    if [ -e "$journal" ] || [ "$(state_journals)" -gt 0 ]; then
        if [ "$what" = "a mix of old and new bytes" ]; then
            left="the ROM held $what with the journal beside it"
            echo "killed with $((count >> 20)) MiB to write: $left"
            break
        fi
        # A whole ROM beside its journal (the kill came after the last write, or before the
        # first): the next open says so, removes the journal and leaves the ROM as it is.
        cp "$rom" "$work/whole.bin"
        open_and_answer "closing the message about the save and Ctrl+W"
        cmp -s "$rom" "$work/whole.bin" || fail "opening again changed the ROM, which held $what"
        [ ! -e "$journal" ] || fail "the journal of a save that left the ROM whole is still there"
        echo "killed with $((count >> 20)) MiB to write: the ROM held $what with the journal; the next open kept it and removed the journal; trying more"
        cat "$old" > "$rom"
        continue
    fi
    # Without a journal the save had finished (or not begun): the file must be whole.
    [ "$what" = "a mix of old and new bytes" ] && fail "killed mid-save, the ROM holds $what and no journal"
    echo "killed with $((count >> 20)) MiB to write, with no journal left: the ROM holds $what; trying more"
    cat "$old" > "$rom"
done
if [ -z "$left" ]; then
    echo "every kill came after its save was done: the undo at open was not exercised"
    exit 77
fi
[ "$(state_journals)" -eq 0 ] || fail "a journal went to the state folder, not beside the ROM"

# Opening again asks about the interrupted save; Return answers Yes (the question's default
# button), putting the old bytes back. Any other dialog (a journal cut short, or not taken
# for this save's) is closed by Return and leaves a changed ROM as it is: the comparison
# below then fails.
open_and_answer "Yes to the interrupted save's question and Ctrl+W"
cmp -s "$rom" "$old" || fail "after Yes the ROM is not its old bytes: $(cmp "$rom" "$old" 2>&1 | head -n 1)"
[ "$(stat -c %i "$rom")" = "$inode" ] || fail "the ROM has another inode after the undo"
[ ! -e "$journal" ] || fail "the journal is still there after the undo"
echo "$left; Yes at the next open put back the old file, same inode, journal removed"
