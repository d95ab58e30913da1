#!/usr/bin/env bash
# Saves as an ordinary user, where the system enforces permissions: the user's own file keeps
# its inode, hard link, owner and mode; a writable file in a folder the user may not write
# is still saved (it is written in place); another user's file and a read-only one are
# refused and stay as they were. Run as root, it drops to the user "nobody"; skipped (77)
# when it cannot.
# Usage: non_root_save.sh path/to/tessary
set -euo pipefail
tessary=$1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "skipped: needs root and setpriv to run as another user"
    exit 77
fi
group=$(id -gn nobody)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# The program, copied where any user may run it.
cp "$tessary" ./tessary
chmod 755 ./tessary
as_user() { setpriv --reuid=nobody --regid="$group" --clear-groups env HOME="$work/home" ./tessary "$@"; }
bytes() { od -An -tx1 -N 4 "$1" | tr -d ' \n'; }

mkdir own shared home
chown nobody:"$group" own home
printf '41=A\n42=B\n43=C\n' >game.tbl
printf 'Start: 0 End: 0\r\n\r\nCAB' >script.txt

# The user's own file, mode 0640, with a second name.
head -c 16 /dev/zero >own/rom.bin
chown nobody:"$group" own/rom.bin
chmod 640 own/rom.bin
ln own/rom.bin own/link.bin
identity() { stat -c '%i %h %U %G %a' "$1"; }
before=$(identity own/rom.bin)
as_user insert own/rom.bin game.tbl script.txt 0 >/dev/null || fail "the user's own file: exit $?"
[ "$(bytes own/link.bin)" = 43414200 ] || fail "the user's own file holds $(bytes own/rom.bin)"
[ "$(identity own/rom.bin)" = "$before" ] || fail "the file's identity went from [$before] to [$(identity own/rom.bin)]"

# The user's file in a folder only root may write: nothing needs to be made beside it.
head -c 16 /dev/zero >shared/rom.bin
chown nobody:"$group" shared/rom.bin
as_user insert shared/rom.bin game.tbl script.txt 0 >/dev/null || fail "a file in a folder not the user's: exit $?"
[ "$(bytes shared/rom.bin)" = 43414200 ] || fail "the file in a folder not the user's holds $(bytes shared/rom.bin)"
[ "$(ls -A shared)" = rom.bin ] || fail "the save left [$(ls -A shared)] in the folder"

# Another user's file (0644, root's) and the user's own read-only file: refused, unchanged.
head -c 16 /dev/zero >others.bin
head -c 16 /dev/zero >own/locked.bin
chown nobody:"$group" own/locked.bin
chmod 444 own/locked.bin
for file in others.bin own/locked.bin; do
    status=0
    as_user insert "$file" game.tbl script.txt 0 --yes 2>err.txt >/dev/null || status=$?
    [ "$status" -eq 1 ] || fail "$file: exit $status, not 1"
    grep -q "^$file: " err.txt || fail "the refusal of $file said: $(cat err.txt)"
    [ "$(bytes "$file")" = 00000000 ] || fail "$file was changed"
done
echo "saves as an ordinary user keep the file's identity and refuse what the user may not write"
