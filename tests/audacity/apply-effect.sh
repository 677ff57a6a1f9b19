#!/usr/bin/env bash
# Debian's Audacity applies Glazewheel, an LV2 effect there, as a user's macro or script does,
# driven through its scripting pipe (the mod-script-pipe module, enabled in a configuration of
# the test's own): to a generated stereo track, with values of the test's own (saved as a user
# preset, as a user saves them in the effect's dialog: Audacity 3.2's scripting takes no LV2
# control values on the command line, Calf's neither), the bypass switch off too, and with each
# factory preset chosen by its name. Each export, 32-bit float WAV, is bit for bit what the renderer gives through the VST3
# module with the same values or preset.
#
# Audacity's pipes are /tmp/audacity_script_pipe.{to,from}.UID, one pair for every Audacity of a
# user, so the test runs in a mount namespace of its own with a /tmp of its own, which needs root:
# without it, it says so and exits 77 (skipped). A first run, without the scripting module,
# registers the plug-ins; the second takes the commands.
#   apply-effect.sh AUDACITY LV2_BUNDLE RENDERER VST3_BUNDLE [SKIP_NOTE]
# SKIP_NOTE is a file the test writes the reason into when it skips, and removes otherwise.
set -euo pipefail

audacity=$1
lv2_bundle=$(cd "$2" && pwd -P)
render=$(realpath -e "$3")
vst3_bundle=$(cd "$4" && pwd -P)
skip_note=${5:-}
here=$(cd "$(dirname "$0")" && pwd -P)
top=$(cd "$here/../.." && pwd -P)

fail() { echo "audacity: $*" >&2; exit 1; }

skip() {
    echo "audacity: skipped: $*"
    [ -z "$skip_note" ] || { mkdir -p "$(dirname "$skip_note")" && printf '%s\n' "$*" >"$skip_note"; }
    exit 77
}

[ -z "$skip_note" ] || rm -f "$skip_note"

if [ -z "${GLAZEWHEEL_AUDACITY_SCRATCH:-}" ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root, for a /tmp of its own (Audacity's scripting pipe is one path per user there)"
    command -v unshare >/dev/null || skip "needs unshare (util-linux), for a /tmp of its own"

    # The test's files, the bundles among them, outside /tmp, which the namespace hides (the
    # bundles may be there, as the release lane's installed ones are).
    scratch=$(mktemp -d -p /var/tmp glazewheel-audacity.XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
    mkdir "$scratch/bundles" "$scratch/vst3"
    cp -R "$lv2_bundle" "$scratch/bundles/Glazewheel.lv2"
    cp -R "$vst3_bundle" "$scratch/vst3/Glazewheel.vst3"

    # A display of the test's own, started outside the namespace, where the X servers' lock files
    # show which numbers are free: the namespace's /tmp hides them, not the servers' abstract
    # sockets, through which Audacity reaches this one from inside.
    status=0
    (
        unset DISPLAY
        GLAZEWHEEL_AUDACITY_SCRATCH=$scratch "$top/tests/run-with-display.sh" unshare --mount --propagation private "$0" "$@"
    ) || status=$?
    exit $status
fi

# In the namespace: a /tmp of the test's own.
mount -t tmpfs -o mode=1777 glazewheel-audacity /tmp || fail "cannot mount a /tmp of the test's own"
scratch=$GLAZEWHEEL_AUDACITY_SCRATCH
vst3_bundle=$scratch/vst3/Glazewheel.vst3

# data_chunk FILE: the samples of a WAV file's data chunk, preceded by its size.
. "$top/tests/lv2/wav-data.sh"

# Audacity's configuration, caches and projects are the test's own; it sees this bundle.
export HOME=$scratch/home LV2_PATH=$scratch/bundles
config=$HOME/.audacity-data
mkdir -p "$config" "$scratch/projects" "$scratch/out" "$scratch/run"
# The module's path as Audacity finds it, beside its own libraries.
module=$(realpath -e "$(dirname "$(realpath -e "$(command -v "$audacity")")")/../lib/audacity/modules/mod-script-pipe.so" 2>/dev/null) \
    || fail "no mod-script-pipe module beside $audacity (Debian's audacity package has it)"

# The scripting module (on for the second run, off for the first), known to be the one installed
# so that Audacity does not ask; a project at 48 kHz; WAV exports in 32-bit float (libsndfile's WAV
# and FLOAT: 0x10000, 6).
configuration() {
    cat <<CONFIG
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -u -r "$module" +%Y-%m-%dT%H:%M:%S)
[GUI]
ShowSplashScreen=0
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$scratch/projects
[SamplingRate]
DefaultProjectSampleRate=48000
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
CONFIG
}
configuration 0 >"$config/audacity.cfg"

# Two seconds of the demo groove, stereo at 48 kHz, 32-bit float.
"$render" --make-demo "$scratch/demo" >/dev/null
sox -V1 "$scratch/demo/groove.wav" -e floating-point -b 32 "$scratch/input.wav" trim 0 2

# What Audacity shows when it fails, where GLAZEWHEEL_AUDACITY_SCREENSHOT names a file for it and
# ImageMagick's import is there to take it.
screenshot() {
    [ -z "${GLAZEWHEEL_AUDACITY_SCREENSHOT:-}" ] || import -window root "$GLAZEWHEEL_AUDACITY_SCREENSHOT" || true
}

audacity_pid=
stop_audacity() {
    [ -z "$audacity_pid" ] || { kill "$audacity_pid" 2>/dev/null; wait "$audacity_pid" 2>/dev/null || true; }
    audacity_pid=
}
trap 'stop_audacity' EXIT

# The first run registers the plug-ins, with a process of its own that scans them (which would
# make the pipes afresh and keep its own open, and so never end, with the scripting module on).
# Audacity also looks for LV2 bundles in lv2/ of its working folder, and lilv 0.24.14 crashed it
# on the folders found there (CTest's holds the build's tests/lv2/): it runs in an empty folder.
cd "$scratch/run"
"$audacity" >"$scratch/first-run.log" 2>&1 &
audacity_pid=$!

for _ in $(seq 1 600); do
    grep -qx "Path=https://quillfen.invalid/plugins/glazewheel" "$config/pluginregistry.cfg" 2>/dev/null && break
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.1
done

grep -qx "Path=https://quillfen.invalid/plugins/glazewheel" "$config/pluginregistry.cfg" 2>/dev/null \
    || { cat "$scratch/first-run.log" >&2; screenshot; fail "Audacity did not register the LV2 plug-in"; }
sleep 1 # the registry's other entries
stop_audacity

# The values as a user preset of Audacity's, the form in which its dialog saves one: the effect's
# settings by its controls' names.
uri=https://quillfen.invalid/plugins/glazewheel
effect=$(printf '%s' "Effect_LV2_Quillfen_Glazewheel" | base64 -w 0 | sed 's/=/\\=/g')
# (Not the rate's minimum, 0.05: Audacity compares a preset's value, a double, with the port's
# minimum as the float it is, which is above it, and refuses the preset.)
# The last with the bypass switch (the port Enabled) off.
values=("2 30 -40 80 1" "0.06 100 90 100 1" "4.2 12 0 100 1" "1.5 80 60 70 0")
for ((i = 0; i < ${#values[@]}; i++)); do
    read -r rate depth feedback mix enabled <<<"${values[i]}"
    printf '[pluginsettings/base64\\:%s/private/UserPresets/Values %d]\n' "$effect" "$i"
    printf 'Parameters=Depth="%s" Enabled="%s" Feedback="%s" Free_Wheeling="0" Mix="%s" Rate="%s"\n' "$depth" "$enabled" "$feedback" "$mix" "$rate"
done >>"$config/pluginsettings.cfg"

# Without the first run's project to recover or its settings of the session.
rm -rf "$scratch/projects"
mkdir "$scratch/projects"
configuration 1 >"$config/audacity.cfg"

"$audacity" >"$scratch/second-run.log" 2>&1 &
audacity_pid=$!

# Audacity drops a command that comes before its window is up.
for _ in $(seq 1 300); do
    [ -p /tmp/audacity_script_pipe.to.0 ] || [ -p "/tmp/audacity_script_pipe.to.$(id -u)" ] && xwininfo -root -tree | grep -q '"Audacity"' && break
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1

to_pipe=/tmp/audacity_script_pipe.to.$(id -u)
from_pipe=/tmp/audacity_script_pipe.from.$(id -u)
[ -p "$to_pipe" ] && [ -p "$from_pipe" ] || { cat "$scratch/second-run.log" >&2; fail "Audacity made no scripting pipe"; }
exec {to_audacity}>"$to_pipe" {from_audacity}<"$from_pipe"
transcript=$scratch/transcript

# Sends a command and reads Audacity's answer, which ends with "BatchCommand finished: OK" and
# an empty line.
command() {
    local line status=
    printf '%s\n' "$1" >&"$to_audacity"
    printf '> %s\n' "$1" >>"$transcript"

    while IFS= read -r -t 60 line <&"$from_audacity"; do
        printf '%s\n' "$line" >>"$transcript"
        if [[ $line == "BatchCommand finished: "* ]]; then
            status=${line#BatchCommand finished: }
            IFS= read -r -t 10 line <&"$from_audacity" || true
            break
        fi
    done

    if [ "$status" != OK ]; then
        cat "$transcript" >&2
        screenshot
        fail "Audacity did not carry out '$1' (${status:-no answer})"
    fi
}

# Applies the effect as the option says to a fresh copy of the input and exports the result.
apply() {
    command "Import2: Filename=$scratch/input.wav"
    command "SelectAll:"
    command "Glazewheel: $1"
    command "Export2: Filename=$scratch/out/audacity.wav NumChannels=2"
    command "RemoveTracks:"
}

compare() {
    local render_of
    for render_of in audacity vst3; do
        data_chunk "$scratch/out/$render_of.wav" >"$scratch/out/$render_of.data"
    done
    [ "$(wc -c <"$scratch/out/audacity.data")" -eq $((2 * 48000 * 2 * 4 + 4)) ] || fail "Audacity's export of $1 is not two seconds of stereo floats"
    cmp -s "$scratch/out/audacity.data" "$scratch/out/vst3.data" || fail "Audacity's export of $1 differs from the VST3 module's render"
    echo "Audacity, $1: the VST3 module's render, bit for bit"
}

vst3() {
    "$render" --plugin "$vst3_bundle" --bits 32 --tail 0 "$@" "$scratch/input.wav" "$scratch/out/vst3.wav" >/dev/null
}

# The factory presets first: a preset holds no value of the bypass switch, which stays as the
# last settings left it.
mapfile -t presets < <("$render" --list-presets | sed -n 's/^\([^ ][^:]*\):.*/\1/p')
[ ${#presets[@]} -gt 0 ] || fail "the renderer lists no factory presets"

for preset in "${presets[@]}"; do
    apply "Use_Preset=\"Factory Preset:$preset\""
    vst3 --preset "$preset"
    compare "the factory preset \"$preset\""
done

for ((i = 0; i < ${#values[@]}; i++)); do
    read -r rate depth feedback mix enabled <<<"${values[i]}"
    bypass=()
    [ "$enabled" = 1 ] || bypass=(--bypass)
    apply "Use_Preset=\"User Preset:Values $i\""
    vst3 --rate "$rate" --depth "$depth" --feedback "$feedback" --mix "$mix" "${bypass[@]}"
    compare "rate $rate, depth $depth, feedback $feedback, mix $mix${bypass:+, bypassed}"
done
