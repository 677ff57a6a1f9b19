#!/usr/bin/env bash
# Debian's Ardour, headless (ardour7-lua or ardour8-lua on its dummy backend), finds the factory
# presets as a musician meets them, with its own preset loading: the VST3 preset files in
# ~/.vst3/presets/Quillfen/Glazewheel/, listed by name, each loaded with its values in place; and
# the LV2 presets in the LV2 bundle, listed by name, each applied so that the plug-in's controls
# read the preset's values and the plug-in holds the preset's state, in a session that Ardour
# saves, and after reloading it the controls read the values again; a session saved before the
# parameters were control ports (without their ports' values) keeps each state as it was. Ardour 7.3 holds the plug-in's process lock while it hands a VST3 preset to
# the controller and takes it again in restartComponent, so a plug-in that calls restartComponent
# from inside setComponentState hangs it for good: Ardour gets a time limit. The presets and their
# values are the factory table's, as the renderer lists it (PRESET_LIST is the renderer, or a file
# holding what its --list-presets printed, on a system where the renderer does not run).
#   load-presets.sh ARDOUR_LUA VST3_BUNDLE LV2_BUNDLE PRESET_LIST FACTORY_PRESETS [TIME_LIMIT_SECONDS]
set -euo pipefail

ardour_lua=$1
bundle=$(cd "$2" && pwd -P)
lv2_bundle=$(cd "$3" && pwd -P)
preset_list=$4
factory=$5
limit=${6:-60}
here=$(cd "$(dirname "$0")" && pwd -P)

fail() { echo "load-presets: $*" >&2; exit 1; }

# Debian's Ardour N keeps its libraries and its VST3 scanner, which Ardour runs to learn a VST3
# plug-in (Ardour 8 lists none it has not scanned), in /usr/lib/ardourN.
ardour_version=$(basename "$ardour_lua" | sed -n 's/^ardour\([0-9][0-9]*\)-lua$/\1/p')
[ -n "$ardour_version" ] || fail "$ardour_lua is not Debian's ardourN-lua"
ardour_libraries=/usr/lib/ardour$ardour_version
scanner=$ardour_libraries/ardour-vst3-scanner
[ -x "$scanner" ] || fail "no Ardour VST3 scanner at $scanner"

if [ -x "$preset_list" ]; then
    listing=$("$preset_list" --list-presets) || fail "$preset_list --list-presets failed"
else
    listing=$(cat "$preset_list") || fail "cannot read the preset list $preset_list"
fi

# name, rate, depth, feedback, mix: from the renderer's list, "Name:  --rate R --depth D ...".
table=()
while IFS=$'\t' read -r name rate depth feedback mix; do
    table+=("$name" "$rate" "$depth" "$feedback" "$mix")
done < <(printf '%s\n' "$listing" | sed -n 's/^\([^ ][^:]*\): *--rate \([^ ]*\) --depth \([^ ]*\) --feedback \([^ ]*\) --mix \([^ ]*\)$/\1\t\2\t\3\t\4\t\5/p')
[ ${#table[@]} -gt 0 ] || fail "the renderer lists no factory presets"

expected_files=$(for ((i = 0; i < ${#table[@]}; i += 5)); do echo "${table[i]}.vstpreset"; done | sort)
[ "$(ls -A "$factory" | sort)" = "$expected_files" ] || fail "$factory does not hold exactly the listed presets' files"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Ardour's configuration and caches, ~/.vst3 and ~/.lv2 are all the test's own.
export HOME=$scratch/home LV2_PATH=$scratch/home/.lv2
presets=$HOME/.vst3/presets/Quillfen/Glazewheel
mkdir -p "$presets" "$LV2_PATH"
cp "$factory"/*.vstpreset "$presets/"
cp -R "$bundle" "$HOME/.vst3/Glazewheel.vst3"
cp -R "$lv2_bundle" "$LV2_PATH/Glazewheel.lv2"
# Ardour's scanner dates its cache in whole seconds and takes a module newer than the cache for one
# it has not scanned: the copy is dated a minute back, so that the two never share a second.
find "$HOME/.vst3/Glazewheel.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +

LD_LIBRARY_PATH=$ardour_libraries "$scanner" -q "$HOME/.vst3/Glazewheel.vst3" || fail "Ardour's scanner refused the bundle"

log=$scratch/ardour.log
status=0
timeout --kill-after=5 "$limit" "$ardour_lua" -- "$here/load-presets.lua" "$scratch/session" "${table[@]}" >"$log" 2>&1 || status=$?

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    last=$(grep "^loading preset " "$log" | tail -n 1 | sed 's/^loading preset //')
    if [ -n "$last" ] && ! grep -qx "loaded preset $last" "$log"; then
        fail "Ardour hung loading the preset \"$last\" and was stopped after $limit s: the plug-in must not call the host back (restartComponent) from inside setComponentState"
    fi
    cat "$log" >&2
    fail "Ardour did not finish within $limit s"
fi

if [ "$status" -ne 0 ] || ! grep -qx "all presets loaded" "$log"; then
    cat "$log" >&2
    fail "Ardour failed (exit $status)"
fi

# After each LV2 preset, the plug-in's state as Ardour saves it in the session is the preset's own.
lv2_states=$(awk '/rdfs:label/ { label = $0; sub (/^[^"]*"/, "", label); sub (/".*$/, "", label) }
                  /StateString>/ { state = $0; sub (/^[^"]*"/, "", state); sub (/".*$/, "", state); print label "\t" state }' \
                 "$LV2_PATH/Glazewheel.lv2/presets.ttl")

for ((i = 0; i < ${#table[@]}; i += 5)); do
    name=${table[i]}
    expected=$(awk -F '\t' -v name="$name" '$1 == name { print $2 }' <<<"$lv2_states")
    held=$(sed -n "s/^lv2 preset $name holds //p" "$log")
    [ -n "$expected" ] || fail "the LV2 bundle has no preset \"$name\""
    [ "$held" = "$expected" ] || { cat "$log" >&2; fail "after Ardour applied the LV2 preset \"$name\", the plug-in holds another state"; }
    held=$(sed -n "s/^without its ports, lv2 preset $name holds //p" "$log")
    [ "$held" = "$expected" ] || { cat "$log" >&2; fail "in the session without the parameters' ports, the plug-in with the LV2 preset \"$name\" holds another state"; }
done

grep -E "^Ardour lists|in place$|^the LV2 controls read" "$log"
echo "each LV2 preset's state is kept in a session without the parameters' ports"
