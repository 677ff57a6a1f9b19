#!/usr/bin/env bash
# Sets up, builds, installs Glazewheel.vst3 into ~/.vst3 and Glazewheel.lv2 into ~/.lv2, checks the
# installed bundles the way hosts see them, and renders the demo through the VST3 into build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi

# The same build as the test command's first lane, so that running both builds once.
build=build/juce7
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"
cmake --install "$build"

bundle="$HOME/.vst3/Glazewheel.vst3"
echo "Installed $bundle"
tests/run-with-display.sh "$build/tests/module_tests" "$bundle/Contents/x86_64-linux/Glazewheel.so" --gtest_brief=1
echo "Installed $HOME/.lv2/Glazewheel.lv2"
tests/run-with-display.sh "$build/tests/lv2/lv2_tests" "$HOME/.lv2/Glazewheel.lv2" "$bundle/Contents/x86_64-linux/Glazewheel.so" --gtest_brief=1

render="$build/tools/glazewheel-render_artefacts/Release/glazewheel-render"
demo=build/demo
"$render" --plugin "$bundle" --list
"$render" --make-demo "$demo"
"$render" --plugin "$bundle" "$demo/groove.wav" "$demo/groove-flanged.wav"
"$render" --plugin "$bundle" --rate 0.5 --depth 100 --feedback 70 --mix 50 --tail 0 "$demo/noise.wav" "$demo/noise-flanged.wav"

if command -v sox >/dev/null; then
    sox "$demo/noise-flanged.wav" -n remix 1 spectrogram -x 800 -y 360 -z 50 \
        -t "Glazewheel on white noise: rate 0.5 Hz, depth 100 %, feedback 70 %, mix 50 %" \
        -o "$demo/noise-flanged.png" 2>/dev/null
fi

echo "Demo in $demo:"
ls -1 "$demo"
