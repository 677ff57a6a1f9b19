#!/usr/bin/env bash
# The user install (cmake/UserInstall.cmake, which `cmake --install` runs in a build configured
# with GLAZEWHEEL_USER_INSTALL) into a home folder of its own, as a musician meets it: a first
# install of an earlier version's factory presets, then the musician's own presets in
# ~/.vst3/presets/Quillfen/Glazewheel/ (a new one, and one saved under a factory preset's name),
# then this version's install. The plug-ins are the build's; every factory preset that the earlier
# install put there and nobody changed is this version's, and a factory preset that the musician
# removed is back; the musician's files, their own names or a factory preset's, are as they were,
# byte for byte and date for date, and nothing is removed, the earlier version's presets that this
# one lacks included. Installing again changes nothing.
#   user-install.sh USER_INSTALL_SCRIPT VST3_BUNDLE LV2_BUNDLE FACTORY_PRESETS
set -euo pipefail
source "$(dirname "$0")/../release/lib.sh"

[ $# -eq 4 ] || fail "usage: $0 USER_INSTALL_SCRIPT VST3_BUNDLE LV2_BUNDLE FACTORY_PRESETS"
script=$1 vst3=$2 lv2=$3 factory=$4
for preset in "Glacier Jet" "Tin Comb" "Kelp Drift" "Faint Twin"; do
    [ -f "$factory/$preset.vstpreset" ] || fail "no factory preset \"$preset\" in $factory: build the factory presets"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
home=$scratch/home
presets=$home/.vst3/presets/Quillfen/Glazewheel
mkdir "$home"

# install FACTORY_PRESETS LOG: the user install from this build's bundles, into the home above.
install_presets_of() {
    HOME=$home cmake -DGLAZEWHEEL_USER_VST3_BUNDLE="$vst3" -DGLAZEWHEEL_USER_LV2_BUNDLE="$lv2" \
        -DGLAZEWHEEL_USER_FACTORY_PRESETS="$1" -P "$script" >"$2" 2>&1 \
        || { cat "$2" >&2; fail "the user install of $1 failed"; }
}

# A copy of FILE with its last byte changed: a file of the same kind with other content.
altered() {
    local size
    size=$(stat -c %s "$1")
    head -c $((size - 1)) "$1"
    tail -c 1 "$1" | LC_ALL=C tr '\000-\377' '\001-\377\000'
}

# The earlier version: one factory preset with other content, and one that this version lacks.
earlier=$scratch/earlier
mkdir "$earlier"
cp "$factory"/*.vstpreset "$earlier/"
altered "$factory/Glacier Jet.vstpreset" > "$earlier/Glacier Jet.vstpreset"
altered "$factory/Faint Twin.vstpreset" > "$earlier/Retired Sweep.vstpreset"
cmp -s "$earlier/Glacier Jet.vstpreset" "$factory/Glacier Jet.vstpreset" && fail "the earlier Glacier Jet is this one"

install_presets_of "$earlier" "$scratch/first.log"
diff -r "$vst3" "$home/.vst3/Glazewheel.vst3" >/dev/null || fail "the install's Glazewheel.vst3 is not the build's"
diff -r "$lv2" "$home/.lv2/Glazewheel.lv2" >/dev/null || fail "the install's Glazewheel.lv2 is not the build's"
for file in "$earlier"/*.vstpreset; do
    cmp -s "$file" "$presets/${file##*/}" || fail "the first install did not put ${file##*/} into $presets"
done
saw "a first install: the build's Glazewheel.vst3 and Glazewheel.lv2, and the $(ls "$earlier" | wc -l) presets of an earlier version"

# The musician's own: a preset of their own, a note, and Tin Comb saved over with their own sound
# (as hosts do when a preset is saved under that name); and Kelp Drift removed. Dated a day back,
# so that any rewrite would show in the date.
altered "$factory/Faint Twin.vstpreset" > "$presets/My Sweep.vstpreset"
echo "settings for the Sunday set" > "$presets/notes.txt"
altered "$factory/Tin Comb.vstpreset" > "$presets/Tin Comb.vstpreset"
rm "$presets/Kelp Drift.vstpreset"
own=("My Sweep.vstpreset" notes.txt "Tin Comb.vstpreset")
touch -d "@$(($(date +%s) - 86400))" "${own[@]/#/$presets/}"
for file in "${own[@]}"; do
    cp -p "$presets/$file" "$scratch/own-$file"
done

# The musician's files as they were: bytes and modification time.
check_own_files() {
    local file
    for file in "${own[@]}"; do
        [ -f "$presets/$file" ] || fail "$1 removed the musician's $file"
        cmp -s "$scratch/own-$file" "$presets/$file" || fail "$1 overwrote the musician's $file"
        [ "$(stat -c %Y "$scratch/own-$file")" = "$(stat -c %Y "$presets/$file")" ] || fail "$1 rewrote the musician's $file"
    done
}

# This version's factory presets where the earlier install's were, the Tin Comb of the musician's.
check_update() {
    local file name
    check_own_files "$1"
    for file in "$factory"/*.vstpreset; do
        name=${file##*/}
        [ "$name" = "Tin Comb.vstpreset" ] || cmp -s "$file" "$presets/$name" \
            || fail "after $1, $presets/$name is not this version's factory preset"
    done
    cmp -s "$earlier/Retired Sweep.vstpreset" "$presets/Retired Sweep.vstpreset" \
        || fail "$1 removed or changed the earlier version's Retired Sweep.vstpreset"
    grep -q "Kept: .*/Tin Comb.vstpreset" "$2" || { cat "$2" >&2; fail "$1 did not say that it kept the musician's Tin Comb.vstpreset"; }
}

install_presets_of "$factory" "$scratch/update.log"
check_update "the update" "$scratch/update.log"
saw "the update: this version's factory presets (Glacier Jet updated, Kelp Drift back); the musician's My Sweep, notes.txt and Tin Comb as they were, and said so for Tin Comb; the earlier Retired Sweep kept"

before=$(cd "$presets" && find . -printf '%P %s %T@\n' | LC_ALL=C sort)
install_presets_of "$factory" "$scratch/again.log"
check_update "installing again" "$scratch/again.log"
[ "$(cd "$presets" && find . -printf '%P %s %T@\n' | LC_ALL=C sort)" = "$before" ] \
    || fail "installing again changed the presets folder"
saw "installing again: the presets folder as it was, file for file"
