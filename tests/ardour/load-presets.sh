#!/usr/bin/env bash
# Debian's Ardour, headless (ardour7-lua on its dummy backend), loads presets of the bundle from
# ~/.vst3/presets/Quillfen/Glazewheel/ with its own preset loading, as a musician choosing one does,
# and must come back from each with the preset's values in place. Ardour 7.3 holds the plug-in's
# process lock while it hands a preset to the controller and takes it again in restartComponent,
# so a plug-in that calls restartComponent from inside setComponentState hangs it for good: Ardour
# gets a time limit. The presets are written with the preset tool from the table below.
#   load-presets.sh ARDOUR_LUA BUNDLE PRESET_TOOL [TIME_LIMIT_SECONDS]
set -euo pipefail

ardour_lua=$1
bundle=$(cd "$2" && pwd -P)
tool=$3
limit=${4:-60}
here=$(cd "$(dirname "$0")" && pwd -P)
scanner=/usr/lib/ardour7/ardour-vst3-scanner # Debian's; Ardour runs it to learn a VST3 plug-in

fail() { echo "load-presets: $*" >&2; exit 1; }

[ -x "$scanner" ] || fail "no Ardour VST3 scanner at $scanner"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Ardour's configuration and caches, and ~/.vst3, are all the test's own.
export HOME=$scratch/home
presets=$HOME/.vst3/presets/Quillfen/Glazewheel
mkdir -p "$presets"
cp -R "$bundle" "$HOME/.vst3/Glazewheel.vst3"
# Ardour's scanner dates its cache in whole seconds and takes a module newer than the cache for one
# it has not scanned: the copy is dated a minute back, so that the two never share a second.
find "$HOME/.vst3/Glazewheel.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +

# label, rate, depth, feedback, mix
table=(
    "Slow Sweep" 0.12 90 60 50
    "Jet" 1.5 30 -40 80
)

for ((i = 0; i < ${#table[@]}; i += 5)); do
    "$tool" "$HOME/.vst3/Glazewheel.vst3" "$presets/${table[i]}.vstpreset" \
        --rate "${table[i + 1]}" --depth "${table[i + 2]}" --feedback "${table[i + 3]}" --mix "${table[i + 4]}"
done

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q "$HOME/.vst3/Glazewheel.vst3" || fail "Ardour's scanner refused the bundle"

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

grep "^preset .* in place$" "$log"
