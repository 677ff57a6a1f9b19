#!/usr/bin/env bash
# Debian's lv2file, a command-line LV2 host, renders the demo groove through each factory preset,
# chosen by its name (-P), and gives what the renderer gives through the VST3 module with the same
# preset, bit for bit, in block lengths of its own choosing. lv2file states its maximum block length
# but not the feature that promises it, and clamps its output to [-1, 1] unless told not to.
#   lv2file-presets.sh LV2FILE LV2_BUNDLE RENDERER VST3_BUNDLE
set -euo pipefail

lv2file=$1
lv2_bundle=$(cd "$2" && pwd -P)
render=$3
vst3_bundle=$4
uri=https://quillfen.invalid/plugins/glazewheel

fail() { echo "lv2file-presets: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# lilv sees this bundle alone, not one installed for the user or the system.
mkdir "$scratch/lv2"
cp -R "$lv2_bundle" "$scratch/lv2/Glazewheel.lv2"
export LV2_PATH=$scratch/lv2

# data_chunk FILE: the samples of a WAV file's data chunk, preceded by its size.
. "$(dirname "$0")/wav-data.sh"

# Two seconds of the demo groove as 32-bit floats, the form lv2file writes its output in.
"$render" --make-demo "$scratch/demo" >/dev/null
sox -V1 "$scratch/demo/groove.wav" -e floating-point -b 32 "$scratch/input.wav" trim 0 2
data_chunk "$scratch/input.wav" >"$scratch/input.data"
input_bytes=$(wc -c <"$scratch/input.data")
[ "$input_bytes" -eq $((2 * 48000 * 2 * 4 + 4)) ] || fail "the input holds $input_bytes bytes of samples, not two seconds' worth"

mapfile -t presets < <("$render" --list-presets | sed -n 's/^\([^ ][^:]*\):.*/\1/p')
[ ${#presets[@]} -gt 0 ] || fail "the renderer lists no factory presets"
listed=$("$lv2file" -L "$uri") || fail "lv2file could not list the presets"
blocks=(512 1 333 4096 64 480)
index=0

for preset in "${presets[@]}"; do
    grep -qxF "Preset: $preset" <<<"$listed" || fail "lv2file does not list \"$preset\": $listed"
    block=${blocks[index++ % ${#blocks[@]}]}
    "$lv2file" --ignore-clipping -b "$block" -P "$preset" -i "$scratch/input.wav" -o "$scratch/lv2.wav" "$uri" >/dev/null \
        || fail "lv2file could not render \"$preset\" in blocks of $block"
    "$render" --plugin "$vst3_bundle" --preset "$preset" --bits 32 --tail 0 "$scratch/input.wav" "$scratch/vst3.wav" >/dev/null
    for render_of in lv2 vst3; do
        data_chunk "$scratch/$render_of.wav" >"$scratch/$render_of.data"
        [ "$(wc -c <"$scratch/$render_of.data")" -eq "$input_bytes" ] || fail "the $render_of render of \"$preset\" is not as long as its input"
    done
    cmp -s "$scratch/lv2.data" "$scratch/vst3.data" \
        || fail "\"$preset\" through lv2file (blocks of $block) differs from the VST3 module's render"
    echo "\"$preset\": lv2file's render, in blocks of $block, is the VST3 module's"
done
