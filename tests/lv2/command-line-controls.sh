#!/usr/bin/env bash
# Command-line LV2 hosts set the plug-in's controls by their port symbols, and render bit for bit
# what the renderer gives through the VST3 module with the same values: Debian's lv2file with
# -p SYMBOL:VALUE (in block lengths of its own choosing, and over a preset chosen with -P, as the
# renderer's --preset with a value of its own), and lilv's lv2apply with -c SYMBOL VALUE, a host
# that handles only audio and control ports, gives the plug-in no feature at all and runs it one
# sample at a time. The values are on the parameters' grid, within their ranges, and the renderer
# is given them as its options.
#   command-line-controls.sh LV2FILE LV2APPLY LV2_BUNDLE RENDERER VST3_BUNDLE
set -euo pipefail

lv2file=$1
lv2apply=$2
lv2_bundle=$(cd "$3" && pwd -P)
render=$4
vst3_bundle=$5
uri=https://quillfen.invalid/plugins/glazewheel

fail() { echo "command-line-controls: $*" >&2; exit 1; }

# data_chunk FILE: the samples of a WAV file's data chunk, preceded by its size.
. "$(dirname "$0")/wav-data.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# lilv sees this bundle alone, not one installed for the user or the system.
mkdir "$scratch/lv2"
cp -R "$lv2_bundle" "$scratch/lv2/Glazewheel.lv2"
export LV2_PATH=$scratch/lv2

# Two seconds of the demo groove as 32-bit floats, the form both hosts write their output in.
"$render" --make-demo "$scratch/demo" >/dev/null
sox -V1 "$scratch/demo/groove.wav" -e floating-point -b 32 "$scratch/input.wav" trim 0 2
data_chunk "$scratch/input.wav" >"$scratch/input.data"
input_bytes=$(wc -c <"$scratch/input.data")
[ "$input_bytes" -eq $((2 * 48000 * 2 * 4 + 4)) ] || fail "the input holds $input_bytes bytes of samples, not two seconds' worth"

# compare NAME: the host's render (host.wav) against the renderer's (vst3.wav).
compare() {
    local render_of
    for render_of in host vst3; do
        data_chunk "$scratch/$render_of.wav" >"$scratch/$render_of.data"
        [ "$(wc -c <"$scratch/$render_of.data")" -eq "$input_bytes" ] || fail "the $render_of render of $1 is not as long as its input"
    done
    cmp -s "$scratch/host.data" "$scratch/vst3.data" || fail "$1 differs from the VST3 module's render"
    echo "$1: the VST3 module's render"
}

vst3() {
    "$render" --plugin "$vst3_bundle" --bits 32 --tail 0 "$@" "$scratch/input.wav" "$scratch/vst3.wav" >/dev/null
}

# rate depth feedback mix, and lv2file's block length.
cases=(
    "2 30 -40 80 512"
    "0.05 100 90 100 1"
    "5 0 -90 0 333"
    "0.73 64.25 -12.5 37 4096"
)

for values in "${cases[@]}"; do
    read -r rate depth feedback mix block <<<"$values"
    vst3 --rate "$rate" --depth "$depth" --feedback "$feedback" --mix "$mix"

    "$lv2file" --ignore-clipping -b "$block" -p "rate:$rate" -p "depth:$depth" -p "feedback:$feedback" -p "mix:$mix" \
        -i "$scratch/input.wav" -o "$scratch/host.wav" "$uri" >/dev/null || fail "lv2file could not render $values"
    compare "lv2file -p rate:$rate -p depth:$depth -p feedback:$feedback -p mix:$mix (blocks of $block)"

    "$lv2apply" -c rate "$rate" -c depth "$depth" -c feedback "$feedback" -c mix "$mix" \
        -i "$scratch/input.wav" -o "$scratch/host.wav" "$uri" >/dev/null || fail "lv2apply could not render $values"
    compare "lv2apply -c rate $rate -c depth $depth -c feedback $feedback -c mix $mix"
done

# Only some controls: the others keep their defaults.
vst3 --feedback -65
"$lv2file" --ignore-clipping -p feedback:-65 -i "$scratch/input.wav" -o "$scratch/host.wav" "$uri" >/dev/null || fail "lv2file could not render feedback -65"
compare "lv2file -p feedback:-65"
"$lv2apply" -i "$scratch/input.wav" -o "$scratch/host.wav" "$uri" >/dev/null || fail "lv2apply could not render the defaults"
vst3
compare "lv2apply at the defaults"

# A preset, and a control of the command line's over it.
vst3 --preset "Glacier Jet" --mix 80
"$lv2file" --ignore-clipping -P "Glacier Jet" -p mix:80 -i "$scratch/input.wav" -o "$scratch/host.wav" "$uri" >/dev/null \
    || fail "lv2file could not render Glacier Jet with mix 80"
compare "lv2file -P \"Glacier Jet\" -p mix:80"
