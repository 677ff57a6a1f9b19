#!/usr/bin/env bash
# Makes Glazewheel's product page in OUT from a demo that render-demo.sh rendered (DEMO) and the
# code's tables, which the page generator (glazewheel-make-site, built from MakeSite.cpp beside
# this) reads: OUT/index.html with style.css, the editor's picture and the spectrograms in
# images/, and the sounds in audio/, as MP3 that each decode back to every frame of their WAV
# (docs/site.md says why MP3, and how the page reaches the release's files).
#   make-site.sh DEMO GENERATOR OUT
#
# OUT is made beside itself and then put in place; an earlier OUT is replaced only when it holds
# nothing but what this script makes (tools/site/lib.sh).
# shellcheck source=tools/site/lib.sh
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 DEMO GENERATOR OUT" >&2; exit 2; }
demo=$1 generator=$2 out=$3
need_tools sox soxi lame
[ -x "$generator" ] || fail "the page generator $generator is missing: build it (glazewheel-make-site)"
for file in groove.wav groove-flanged.wav noise.wav noise-flanged.wav noise-flanged.png groove-16s.wav; do
    [ -f "$demo/$file" ] || fail "$demo has no $file: render the demo (tools/site/render-demo.sh)"
done
[ -n "$(find "$demo/presets" -maxdepth 1 -name '*.wav' -print -quit 2>/dev/null)" ] \
    || fail "$demo/presets holds no renders of the factory presets: render the demo (tools/site/render-demo.sh)"

new_content "$out"
site=$folder
scratch_folder "${TMPDIR:-/tmp}"
scratch=$folder

# LAME reads a 32-bit float WAV at twice its level, so it gets 24-bit PCM (which sox makes without
# dither). The decoded MP3 must have the WAV's every frame.
encode() {
    local wav=$1 mp3=$2 frames decoded
    sox -V1 "$wav" -b 24 "$scratch/pcm.wav"
    lame --quiet --noreplaygain -V 2 "$scratch/pcm.wav" "$mp3"
    lame --quiet --decode "$mp3" "$scratch/decoded.wav"
    frames=$(soxi -V1 -s "$wav")
    decoded=$(soxi -V1 -s "$scratch/decoded.wav")
    [ "$frames" = "$decoded" ] || fail "$mp3 decodes to $decoded frames, not the $frames of $wav"
}

mkdir -p "$site/images/presets" "$site/audio/presets"
cp "$site_tools/style.css" "$site/style.css"
cp "$top/docs/editor.png" "$site/images/editor.png"
cp "$demo/noise-flanged.png" "$site/images/noise-flanged.png"

for sound in groove groove-flanged noise noise-flanged groove-16s; do
    encode "$demo/$sound.wav" "$site/audio/$sound.mp3"
done

for render in "$demo/presets"/*.wav; do
    preset=$(basename "$render" .wav)
    [ -f "$demo/presets/$preset.png" ] || fail "$demo/presets has no spectrogram of $preset"
    encode "$render" "$site/audio/presets/$preset.mp3"
    cp "$demo/presets/$preset.png" "$site/images/presets/$preset.png"
done

# The generator fills the page in and checks that it names every file here and nothing else.
"$generator" "$site_tools/page.html" "$version" "$site"
chmod -R u=rwX,go=rX "$site"
put_in_place "$site" "$out"
