#!/usr/bin/env bash
# The run command: sets up, builds, installs the bundles into ~/.vst3 and ~/.lv2, checks them as
# hosts see them, renders the demo and makes the product page (docs/building.md, "The run command").
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh --run; else sudo scripts/setup.sh --run; fi

# The same build as the test command's first lane, so that running both builds once.
build=build/juce7
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLAZEWHEEL_USER_INSTALL=ON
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
tools/site/render-demo.sh "$render" "$bundle" "$demo"

gallery=$demo/presets
presets=("$gallery"/*.wav)
echo "Demo in $demo:"
ls -1 "$demo"
echo "Gallery of the ${#presets[@]} factory presets in $gallery:"
ls -1 "$gallery"

# The product page, from the demo and the code's tables (tools/site/make-site.sh).
site=build/site
tools/site/make-site.sh "$demo" "$build/tools/glazewheel-make-site" "$site"
echo "Product page in $site: open $site/index.html in a browser"
