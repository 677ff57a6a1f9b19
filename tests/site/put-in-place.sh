#!/usr/bin/env bash
# How the demo's and the page's scripts put their folder in place (tools/site/lib.sh): a new folder
# appears; an earlier one that holds only what they made there, or what the new one holds too, is
# replaced; one with anything else in it, or a file in the folder's place, is left exactly as it
# was, with one line naming what is in the way; a folder named through a link is replaced at the
# link's target, the link kept; nothing temporary stays behind.
set -euo pipefail
lib=$(cd "$(dirname "$0")/../.." && pwd)/tools/site/lib.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Makes OUT with the given files (each holding its own name) the way the scripts do, in a script
# of its own: make OUT FILE...
make() {
    bash -c 'source "$1"; out=$2; shift 2; new_content "$out"; for file; do mkdir -p "$(dirname "$folder/$file")"; echo "$file" > "$folder/$file"; done; put_in_place "$folder" "$out"' \
        make "$lib" "$@"
}

# The files of a folder with their content, one a line; the scripts' record left out.
listing() {
    (cd "$1" && find . -type f ! -name .made-by-glazewheel -printf '%P\n' | LC_ALL=C sort | while IFS= read -r file; do echo "$file: $(cat "$file")"; done)
}

leftovers() {
    find "$1" -maxdepth 1 -name '.glazewheel.*' | grep . && fail "a temporary folder stayed behind in $1" || true
}

out=$scratch/out
make "$out" a.txt sub/b.txt || fail "a new folder was not made"
[ "$(listing "$out")" = "$(printf 'a.txt: a.txt\nsub/b.txt: sub/b.txt')" ] || fail "the new folder holds $(listing "$out")"
echo "  saw: a new folder with what was made in it"

make "$out" c.txt || fail "the scripts' own folder was not replaced"
[ "$(listing "$out")" = "c.txt: c.txt" ] || fail "the replaced folder holds $(listing "$out")"
leftovers "$scratch"
echo "  saw: the scripts' own earlier folder replaced, what it recorded gone"

# A folder from before the record (the run command's old build/demo) holding only names the new
# content has.
old=$scratch/old
mkdir "$old" && echo stale > "$old/c.txt"
make "$old" c.txt || fail "a folder holding only what the new one holds was not replaced"
[ "$(listing "$old")" = "c.txt: c.txt" ] || fail "that folder holds $(listing "$old")"
echo "  saw: a folder without a record, holding only files of the new content, replaced"

# case | what is in the way | the message
for case in "a user's file|file|holds thesis.txt, which this script did not make there" \
            "a user's folder|folder|holds drafts/, which this script did not make there" \
            "a file in the folder's place|in-place|is not a folder; it is left as it was"; do
    IFS='|' read -r what kind message <<<"$case"
    target=$scratch/$kind
    case $kind in
        file) make "$target" c.txt; echo "my thesis" > "$target/thesis.txt" ;;
        folder) make "$target" c.txt; mkdir "$target/drafts" ;;
        in-place) echo "my thesis" > "$target" ;;
    esac
    before=$( [ -d "$target" ] && listing "$target"; ls -la --time-style=+ "$target" | sed 1d)
    status=0
    output=$(make "$target" d.txt 2>&1) || status=$?
    [ $status -eq 1 ] || fail "$what: the script exited with $status, not 1: $output"
    [ "$(wc -l <<<"$output")" -eq 1 ] && grep -qF -- "$message" <<<"$output" || fail "$what: the message is '$output', not one line with '$message'"
    [ "$( [ -d "$target" ] && listing "$target"; ls -la --time-style=+ "$target" | sed 1d)" = "$before" ] || fail "$what: $target changed"
    leftovers "$scratch"
    echo "  saw: $what refused, everything as it was: $output"
done

# A link to a folder: its target replaced, the link kept.
make "$scratch/linked" c.txt
ln -s linked "$scratch/link"
make "$scratch/link" e.txt || fail "the folder behind a link was not replaced"
[ -L "$scratch/link" ] && [ "$(readlink "$scratch/link")" = linked ] || fail "the link is gone"
[ "$(listing "$scratch/linked")" = "e.txt: e.txt" ] || fail "the link's target holds $(listing "$scratch/linked")"
leftovers "$scratch"
echo "  saw: a folder named through a link replaced at its target, the link kept"
