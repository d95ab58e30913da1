#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry and its icons where desktops look.
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for file in bin/tessary share/applications/tessary.desktop share/icons/hicolor/scalable/apps/tessary.svg \
            share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/tessary.png; do
    [ -s "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -x "$prefix/bin/tessary" ] || { echo "bin/tessary is not executable"; exit 1; }
grep -q '^Exec=tessary %f$' "$prefix/share/applications/tessary.desktop"
desktop-file-validate "$prefix/share/applications/tessary.desktop"
echo "installed"
