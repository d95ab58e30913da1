#!/usr/bin/env bash
# Fails, naming file and line, on an include in src/ that points the wrong way between the
# layers (docs/architecture.md, "Folders and libraries"). Every include points down:
#   3  app/ (the shell, knows every window), cli/ (the command line, toolkit-free)
#   2  feature folders: navigation/, script/, table_editor/, patches/, pointers/
#   1  ui/ (the toolkit seam every window uses), atlas/ (Atlas command files, toolkit-free:
#      Script Insert offers to run one)
#   0  core/, tables/ (the table forms behind one codec interface: core's Editor and page
#      view use it, it uses core's text helpers; the two folders make one library)
# A feature folder uses core/, ui/, atlas/ and itself, never another feature folder; app/ may use
# cli/, not the other way. cli/ never includes ui/, a frm_*/qt_* file or Qt. Outside ui/ and
# app/, only frm_*/qt_* files include ui/, another frm_*/qt_* file or a Qt header: the rest is
# compiled into the toolkit-free libraries. Nothing in src/ includes the tests' support/.
# A new folder needs a rank here before it may be included.
# Usage: scripts/check_layers.sh [source folder, default src]
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-src}

mapfile -t files < <(find "$root" -name '*.cpp' -o -name '*.h' | sort)
echo "layers: ${#files[@]} files"

awk -v root="$root" '
BEGIN {
    rank["core"] = 0
    rank["tables"] = 0
    rank["ui"] = 1
    rank["navigation"] = 2; rank["script"] = 2; rank["table_editor"] = 2
    rank["patches"] = 2; rank["pointers"] = 2
    rank["atlas"] = 1
    rank["app"] = 3; rank["cli"] = 3
    bad = 0
}
function complain(why) {
    printf "%s:%d: %s: %s\n", FILENAME, FNR, why, $0
    bad = 1
}
FNR == 1 {
    rel = substr(FILENAME, length(root) + 2)
    n = split(rel, part, "/")
    folder = (n > 1) ? part[1] : ""
    base = part[n]
    windowFile = (base ~ /^(frm|qt)_/)
    if (folder != "" && !(folder in rank) && !(folder in told)) {
        printf "%s: folder %s/ has no rank in scripts/check_layers.sh\n", FILENAME, folder
        told[folder] = 1
        bad = 1
    }
}
/^[ \t]*#[ \t]*include[ \t]*</ {
    if (match($0, /<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*\/[^>]*)>/) &&
        folder != "ui" && folder != "app" && !windowFile)
        complain("a Qt header outside ui/, app/ and the frm_*/qt_* files")
    next
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    match($0, /"[^"]*"/)
    target = substr($0, RSTART + 1, RLENGTH - 2)
    m = split(target, tpart, "/")
    if (m < 2) next
    to = tpart[1]
    toBase = tpart[m]
    if (to == "support") { complain("src/ includes the tests'"'"' support/"); next }
    if (!(to in rank)) {
        complain("includes folder " to "/, which has no rank in scripts/check_layers.sh")
        next
    }
    if (!(folder in rank) || to == folder) {
        # Within one folder only the toolkit rule below applies.
    } else if (rank[to] > rank[folder]) {
        complain(folder "/ (layer " rank[folder] ") includes " to "/ (layer " rank[to] "), above it")
        next
    } else if (rank[to] == rank[folder] && !(folder == "app" && to == "cli") &&
               !(rank[folder] == 0)) {
        complain(folder "/ includes " to "/, a folder beside it")
        next
    }
    if (folder == "cli" && (to == "ui" || toBase ~ /^(frm|qt)_/)) {
        complain("cli/ is toolkit-free but includes " target)
        next
    }
    if (folder != "ui" && folder != "app" && !windowFile && (to == "ui" || toBase ~ /^(frm|qt)_/))
        complain("a toolkit-free file includes " target)
}
END {
    if (bad) { print "check_layers: an include above points the wrong way"; exit 1 }
    print "layers: every include points down"
}
' "${files[@]}"
