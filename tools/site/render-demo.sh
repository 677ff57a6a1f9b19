#!/usr/bin/env bash
# Renders the demo through a Glazewheel VST3 bundle into OUT, as WAV files with spectrograms: the
# run command's demo, and what the product page plays (tools/site/make-site.sh).
#   render-demo.sh RENDERER BUNDLE OUT
#
#   groove.wav, groove-flanged.wav   a bar of synthesised drums under a sawtooth chord, twice, and
#                                    through the plug-in at its defaults with its tail
#   noise.wav, noise-flanged.wav     4 s of white noise, and through a deep sweep with feedback;
#   noise-flanged.png                its spectrogram
#   groove-16s.wav                   the groove four times over (16 s, long enough for the slowest
#                                    sweep) at half its level, and through each factory preset, in
#   presets/<Name>.wav, .png         the order the renderer lists them: the render, and a
#                                    spectrogram of its left channel up to 4 kHz, where the notches
#                                    show
#   presets/gallery.png              one image with a row per preset (docs/presets.png in the
#                                    README)
#
# OUT is made beside itself and then put in place; an earlier OUT is replaced only when it holds
# nothing but what this script makes (tools/site/lib.sh).
# shellcheck source=tools/site/lib.sh
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 RENDERER BUNDLE OUT" >&2; exit 2; }
render=$1 bundle=$2 out=$3
need_tools sox
[ -x "$render" ] || fail "the renderer $render is missing: build it"
[ -d "$bundle" ] || fail "the bundle $bundle is missing: build it"

new_content "$out"
demo=$folder
"$render" --make-demo "$demo"
"$render" --plugin "$bundle" "$demo/groove.wav" "$demo/groove-flanged.wav"
"$render" --plugin "$bundle" --rate 0.5 --depth 100 --feedback 70 --mix 50 --tail 0 "$demo/noise.wav" "$demo/noise-flanged.wav"
sox -V1 "$demo/noise-flanged.wav" -n remix 1 spectrogram -x 800 -y 360 -z 50 \
    -t "Glazewheel on white noise: rate 0.5 Hz, depth 100 %, feedback 70 %, mix 50 %" \
    -o "$demo/noise-flanged.png"

# The gallery's groove is at half the level: at the groove's own, the ringing peaks of the presets
# with the most feedback rise above full scale (Runway Roar's by 2.8 dB), where the 24-bit renders
# would clip them. The flanger is linear, and halving is exact in floating point, so each render is
# the full-level one halved; its spectrogram's scale ends 6 dB down, so that its colours are the
# full level's. No render may reach full scale.
gallery=$demo/presets
mkdir "$gallery"
sox -V1 "$demo/groove.wav" -e floating-point -b 32 "$demo/groove-16s.wav" repeat 3 vol 0.5
mapfile -t presets < <("$render" --list-presets | sed -n 's/^\([^ ][^:]*\):.*/\1/p')
[ ${#presets[@]} -gt 0 ] || fail "the renderer lists no factory presets"
rows=()
channels=()

for preset in "${presets[@]}"; do
    "$render" --plugin "$bundle" --preset "$preset" --bits 24 --tail 0 "$demo/groove-16s.wav" "$gallery/$preset.wav"
    peak=$(sox "$gallery/$preset.wav" -n stats 2>&1 | sed -n 's/^Pk lev dB *\([^ ]*\).*/\1/p')
    awk -v peak="$peak" 'BEGIN { exit !(peak != "" && peak + 0 < -0.1) }' \
        || fail "the render of $preset reaches full scale (its peak: ${peak:-none} dBFS), where it clips"
    sox -V1 "$gallery/$preset.wav" -n remix 1 rate 8k spectrogram -x 640 -y 200 -z 60 -Z -6 -q 16 \
        -t "Glazewheel, $preset: the demo groove, left channel" -o "$gallery/$preset.png"
    rows+=("$gallery/$preset.wav")
    channels+=($((2 * ${#channels[@]} + 1)))
done

sox -V1 -M "${rows[@]}" -n remix "${channels[@]}" rate 8k spectrogram -x 640 -y 97 -z 60 -Z -6 -q 16 \
    -t "Glazewheel's factory presets on the demo groove, top to bottom as listed" -o "$gallery/gallery.png"

put_in_place "$demo" "$out"
