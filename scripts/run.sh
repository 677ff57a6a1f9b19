#!/usr/bin/env bash
# Sets up, builds, installs Glazewheel.vst3 into ~/.vst3 and Glazewheel.lv2 into ~/.lv2, checks the
# installed bundles the way hosts see them, and renders the demo through the VST3 into build/demo,
# with a gallery of the factory presets in build/demo/presets.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh --run; else sudo scripts/setup.sh --run; fi

# The same build as the test command's first lane, so that running both builds once.
build=build/juce7
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"
cmake --install "$build"

# Runs one of the test programs on the installed bundles and says how many tests passed. Its own
# output goes to a log shown only when it fails: under the bare virtual X server the editor's
# windows draw X errors about a desktop's atoms that the server lacks, and some tests say they do
# not apply here.
check_installed() {
    local what=$1 log passed
    shift
    log=$(mktemp)
    if ! tests/run-with-display.sh "$@" --gtest_brief=1 >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "run.sh: the check of $what failed" >&2
        exit 1
    fi
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' "$log")
    rm -f "$log"
    [ -n "$passed" ] || { echo "run.sh: the check of $what ran no tests" >&2; exit 1; }
    echo "Checked $what as a host sees it: $passed tests passed"
}

bundle="$HOME/.vst3/Glazewheel.vst3"
module="$bundle/Contents/x86_64-linux/Glazewheel.so"
echo "Installed $bundle"
check_installed "$bundle" "$build/tests/module_tests" "$module"
echo "Installed $HOME/.lv2/Glazewheel.lv2"
check_installed "$HOME/.lv2/Glazewheel.lv2" "$build/tests/lv2/lv2_tests" "$HOME/.lv2/Glazewheel.lv2" "$module" "$build/factory-presets"

render="$build/tools/glazewheel-render_artefacts/Release/glazewheel-render"
demo=build/demo
"$render" --plugin "$bundle" --list
"$render" --make-demo "$demo"
"$render" --plugin "$bundle" "$demo/groove.wav" "$demo/groove-flanged.wav"
"$render" --plugin "$bundle" --rate 0.5 --depth 100 --feedback 70 --mix 50 --tail 0 "$demo/noise.wav" "$demo/noise-flanged.wav"
sox -V1 "$demo/noise-flanged.wav" -n remix 1 spectrogram -x 800 -y 360 -z 50 \
    -t "Glazewheel on white noise: rate 0.5 Hz, depth 100 %, feedback 70 %, mix 50 %" \
    -o "$demo/noise-flanged.png"

# The gallery: the groove four times over (16 s, long enough for the slowest sweep) through each
# factory preset, in the order the renderer lists them, with a spectrogram of each preset's left
# channel up to 4 kHz, where the notches show, and one image with a row per preset
# (docs/presets.png in the README).
gallery=$demo/presets
rm -rf "$gallery"
mkdir -p "$gallery"
sox -V1 "$demo/groove.wav" "$demo/groove-16s.wav" repeat 3
mapfile -t presets < <("$render" --list-presets | sed -n 's/^\([^ ][^:]*\):.*/\1/p')
[ ${#presets[@]} -gt 0 ] || { echo "run.sh: the renderer lists no factory presets" >&2; exit 1; }
rows=()
channels=()

for preset in "${presets[@]}"; do
    "$render" --plugin "$bundle" --preset "$preset" --bits 24 --tail 0 "$demo/groove-16s.wav" "$gallery/$preset.wav"
    sox -V1 "$gallery/$preset.wav" -n remix 1 rate 8k spectrogram -x 640 -y 200 -z 60 -q 16 \
        -t "Glazewheel, $preset: the demo groove, left channel" -o "$gallery/$preset.png"
    rows+=("$gallery/$preset.wav")
    channels+=($((2 * ${#channels[@]} + 1)))
done

sox -V1 -M "${rows[@]}" -n remix "${channels[@]}" rate 8k spectrogram -x 640 -y 97 -z 60 -q 16 \
    -t "Glazewheel's factory presets on the demo groove, top to bottom as listed" -o "$gallery/gallery.png"

echo "Demo in $demo:"
ls -1 "$demo"
echo "Gallery of the ${#presets[@]} factory presets in $gallery:"
ls -1 "$gallery"
