# shellcheck shell=bash
# Shared by the demo's and the page's scripts beside this file (sourced): a one-line failure, and
# putting a folder they made into place without deleting anything that they did not make.
#
# Each script makes its folder's new content in a temporary folder beside it and then puts that in
# place. An earlier folder there is replaced only when everything in it is either something the
# new content has too or something that these scripts wrote there before (which its record,
# .made-by-glazewheel, lists); anything else, a user's own file say, stops the script with the
# folder as it was. A folder named through a symbolic link is replaced at the link's target, the
# link kept.

set -euo pipefail

site_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$(dirname "$site_tools")")
version=$(head -n 1 "$top/VERSION")
record=.made-by-glazewheel

export LC_ALL=C

fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup.sh"
    done
}

# The entries of a folder, as paths relative to it (folders end in /), sorted; the record left out.
entries_of() {
    (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n') | grep -vxF "$record" || true
}

# What the script made and has not put in place yet: removed when it exits. An earlier folder set
# aside goes back into its place if the script stops before the new one took it.
made=()
set_aside=
set_aside_from=

clean_up() {
    local status=$?
    trap '' HUP INT TERM
    if [ -n "$set_aside" ] && [ -e "$set_aside" ] && [ ! -e "$set_aside_from" ]; then
        mv -T "$set_aside" "$set_aside_from" || echo "${0##*/}: could not put $set_aside_from back; it is in $set_aside" >&2
    fi
    [ ${#made[@]} -eq 0 ] || rm -rf "${made[@]}"
    exit $status
}
trap clean_up EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A new temporary folder in PARENT, removed when the script exits, in $folder:
# scratch_folder PARENT.
scratch_folder() {
    mkdir -p "$1"
    folder=$(mktemp -d "$1/.glazewheel.XXXXXX") || fail "cannot make a temporary folder in $1"
    made+=("$folder")
}

# OUT itself, or the folder that OUT links to, in $target: where_to OUT.
where_to() {
    target=$1
    [ ! -L "$1" ] || target=$(realpath -m "$1")
}

# A temporary folder for OUT's new content, beside where OUT's content goes, in $folder:
# new_content OUT.
new_content() {
    where_to "$1"
    scratch_folder "$(dirname "$target")"
}

# Puts the new content NEW in OUT's place (see the top): put_in_place NEW OUT.
put_in_place() {
    local new=$1 entry
    where_to "$2"
    entries_of "$new" > "$new/$record"
    if [ -e "$target" ] || [ -L "$target" ]; then
        [ -d "$target" ] && [ ! -L "$target" ] || fail "$2 is not a folder; it is left as it was"
        while IFS= read -r entry; do
            grep -qxF -- "$entry" "$new/$record" || { [ -f "$target/$record" ] && grep -qxF -- "$entry" "$target/$record"; } \
                || fail "$2 holds $entry, which this script did not make there: move it away, or choose another folder; $2 is as it was"
        done < <(entries_of "$target")
        scratch_folder "$(dirname "$target")"
        set_aside_from=$target
        set_aside=$folder/previous
        mv -T "$target" "$set_aside"
    fi
    mv -T "$new" "$target" || fail "could not put the new $2 in place"
    set_aside=
}
