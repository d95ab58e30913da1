#!/usr/bin/env bash
# cmake --install puts the program, its manual page, its desktop entry and its icons where
# desktops and man look.
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for file in bin/tessary share/man/man1/tessary.1 share/applications/tessary.desktop share/icons/hicolor/scalable/apps/tessary.svg \
            share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/tessary.png; do
    [ -s "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -x "$prefix/bin/tessary" ] || { echo "bin/tessary is not executable"; exit 1; }
grep -q '^Exec=tessary %f$' "$prefix/share/applications/tessary.desktop"
desktop-file-validate "$prefix/share/applications/tessary.desktop"
# The page is the help text: man reads it without a warning and shows each command's usage.
page=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/tessary.1" 2>"$prefix/man-warnings")
for usage in "tessary dump ROM TABLE START END" "tessary atlas ROM SCRIPT" "tessary apply PATCH ROM"; do
    grep -qF "Usage: $usage" <<<"$page" || { echo "the manual page lacks: $usage"; echo "$page"; exit 1; }
done
if [ -s "$prefix/man-warnings" ]; then cat "$prefix/man-warnings"; exit 1; fi
echo "installed"
