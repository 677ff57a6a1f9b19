#!/usr/bin/env bash
# The test command: sets up, checks the formatting, runs every lane, and at its end, or where a lane
# fails, sums up which lanes passed and, one line each, which lanes and checks did not run and why.
# docs/testing.md describes the lanes, what each needs and the variables that steer them.
set -euo pipefail
cd "$(dirname "$0")/.."

# Once: the run again through the display wrapper (below) says it has been set up, as sudo may
# not ask for a password there, away from the terminal.
if [ "${GLAZEWHEEL_TEST_SET_UP:-}" != yes ]; then
    if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi
fi

jobs=$(nproc)

# One virtual X server for all the tests that need a display, so that parallel tests never start
# and stop servers under each other's feet: without a display this script runs again through the
# display wrapper, whose server answers before any test runs and goes when the run does (at the
# end, on an interruption, and, told by its parent's death, on a kill).
if ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
    GLAZEWHEEL_TEST_SET_UP=yes exec tests/run-with-display.sh scripts/test.sh "$@"
fi

juce8=${GLAZEWHEEL_JUCE8_DIR:-/opt/juce-8.0.10}
validator=${GLAZEWHEEL_VST3_VALIDATOR:-/opt/vst3-validator/validator}

# The summary at the end reads what the lanes write here as they go: "started LANE", "passed
# LANE (its time)", and "skipped WHAT: WHY" for a lane or check that cannot run on this machine.
outcomes=build/test-outcomes.txt
mkdir -p build
: > "$outcomes"

outcome() {
    printf '%s\n' "$*" >> "$outcomes"
}

# "passed LANE (how long it took)", given the shell's SECONDS when the lane started.
passed() {
    local took=$((SECONDS - $2))
    outcome "passed $1 ($((took / 60)) min $((took % 60)) s)"
}

summary() {
    local status=$? failed
    echo "=== summary"
    echo "passed: $(sed -n 's/^passed //p' "$outcomes" | paste -s -d ',' - | sed 's/,/, /g')"
    sed -n 's/^skipped /skipped: /p' "$outcomes"
    if [ $status -ne 0 ]; then
        failed=$(sed -n 's/^started //p' "$outcomes" | while read -r lane; do
            grep -q "^passed $lane (" "$outcomes" || echo "$lane"
        done)
        echo "failed: ${failed:-between two lanes} (exit status $status); no lane after it ran"
    elif ! grep -q '^skipped ' "$outcomes"; then
        echo "skipped: nothing, every lane and check ran"
    fi
}
trap summary EXIT

cache_value() {
    sed -n "s/^$2:[A-Z]*=//p" "build/$1/CMakeCache.txt"
}

# The tests that a lane's configuration leaves out, each with the reason that CMake gives in the
# build tree's left-out-tests.txt (the validator's without the validator, Ardour's without
# ardour7-lua, ...); in a lane that runs one label, those of that label.
#   note_left_out LANE [LABEL]
note_left_out() {
    local list="build/$1/left-out-tests.txt" test label why
    [ -f "$list" ] || { outcome "skipped the list of left-out tests in $1: CMake wrote no $list"; return 0; }
    while IFS='|' read -r test label why; do
        [ -z "${2:-}" ] || [ "$label" = "$2" ] || continue
        outcome "skipped $test in $1: $why"
    done < "$list"
}

# A test that cannot run on this machine (Audacity's without root) writes why into the lane's
# skipped/ folder, and removes its note when it runs.
note_skipped_tests() {
    local note
    for note in "build/$1"/skipped/*.txt; do
        [ -f "$note" ] || continue
        outcome "skipped $(basename "$note" .txt) in $1: $(cat "$note")"
    done
}

# The benchmark beside other flangers is built only where LADSPA's header and lilv are, which
# scripts/setup.sh installs.
note_foreign_bench() {
    [ ! -x "build/$1/bench/glazewheel_foreign_bench" ] || return 0
    local lacking=
    [[ $(cache_value "$1" GLAZEWHEEL_LADSPA_INCLUDE_DIR) != *NOTFOUND ]] || lacking="ladspa.h (ladspa-sdk)"
    [ "$(cache_value "$1" GLAZEWHEEL_LILV_FOUND)" = 1 ] || lacking="${lacking:+$lacking and }lilv-0 (liblilv-dev)"
    outcome "skipped glazewheel_foreign_bench in $1: not built, as its configure found no ${lacking:-ladspa.h or lilv-0}"
}

outcome "started format"
format_began=$SECONDS
echo "=== format"
scripts/check-format.sh
passed format $format_began

# Warnings in our own sources are errors here, and a lane whose tests are all missing fails.
#   run_lane NAME [--target TARGET] [--label LABEL] [CMAKE_OPTION...]
# builds only TARGET, runs only the tests labelled LABEL.
run_lane() {
    local name=$1 target=() label=()
    shift
    while [ $# -gt 0 ]; do
        case $1 in
            --target) target=(--target "$2"); shift 2 ;;
            --label)  label=(-L "$2"); shift 2 ;;
            *)        break ;;
        esac
    done
    outcome "started $name"
    local began=$SECONDS
    echo "=== $name"
    cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLAZEWHEEL_WERROR=ON "$@"
    note_left_out "$name" "${label[1]:-}"
    cmake --build "build/$name" --parallel "$jobs" "${target[@]}"
    ctest --test-dir "build/$name" --output-on-failure --no-tests=error --parallel "$jobs" "${label[@]}"
    passed "$name" $began
}

run_lane juce7 -DGLAZEWHEEL_VST3_VALIDATOR="$validator"
note_skipped_tests juce7
note_foreign_bench juce7

# The Linux module's fixed render (written by its module tests) is what the Windows module's must match.
run_lane windows -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-mingw-w64.cmake \
         -DGLAZEWHEEL_LINUX_REFERENCE="$PWD/build/juce7/tests/fixed-render.f32"

# The release's Linux modules, x86-64 and arm64, built on Debian 11 in a root of their own
# (scripts/build-linux.sh; the root is cached in /var/cache/glazewheel/roots).
outcome "started linux-modules"
linux_modules_began=$SECONDS
echo "=== linux-modules"
scripts/build-linux.sh
passed linux-modules $linux_modules_began

# The release made from the two builds above, and its installer, package and archive tests.
outcome "started release"
release_began=$SECONDS
echo "=== release"
release_status=0
tests/release/run.sh build/juce7 build/windows || release_status=$?
case $release_status in
    0)  ;;
    77) outcome "skipped the release's load test without the image codecs: it needs root (unshare --mount)" ;;
    *)  exit $release_status ;;
esac
[ ! -f build/juce7/skipped/audacity_effect_installed.txt ] \
    || outcome "skipped audacity_effect on the installed LV2 bundle in release: $(cat build/juce7/skipped/audacity_effect_installed.txt)"
passed release $release_began

# The release's product page in Debian's Chromium (tests/site/run.sh), where Chromium, Node.js and
# npm are installed; scripts/setup.sh installs them.
site_missing=$(tests/site/run.sh --missing)
if [ -n "$site_missing" ]; then
    echo "=== site skipped: $site_missing"
    outcome "skipped the site lane (the product page in Chromium): $site_missing"
else
    outcome "started site"
    site_began=$SECONDS
    echo "=== site"
    tests/site/run.sh build/release/dist build/juce7
    passed site $site_began
fi

# The release on Debian 11 and 13 (amd64) and Debian 12 (arm64), as users install it there.
outcome "started systems"
systems_began=$SECONDS
echo "=== systems"
systems_status=0
tests/systems/run.sh build/release/dist build/juce7 2>build/systems-skip.txt || systems_status=$?
case $systems_status in
    0)  passed systems $systems_began ;;
    77) outcome "skipped the systems check: $(tail -n 1 build/systems-skip.txt)"; outcome "passed systems (skipped)" ;;
    *)  cat build/systems-skip.txt >&2; exit $systems_status ;;
esac

# The module and LV2 tests on Debian 13, against its JUCE 8.0.6 with its GCC 14, in a root of their
# own (scripts/debian13.sh).
outcome "started debian13"
debian13_began=$SECONDS
echo "=== debian13"
debian13_status=0
scripts/debian13.sh 2>build/debian13-skip.txt || debian13_status=$?
case $debian13_status in
    0)  note_left_out debian13 module
        note_left_out debian13 lv2
        outcome "skipped the tests of the other labels in debian13: built there, not run (the juce7 lane runs them)"
        passed debian13 $debian13_began ;;
    77) outcome "skipped the debian13 lane: $(tail -n 1 build/debian13-skip.txt)"; outcome "passed debian13 (skipped)" ;;
    *)  cat build/debian13-skip.txt >&2; exit $debian13_status ;;
esac

if [ -f "$juce8/modules/juce_core/juce_core.h" ]; then
    run_lane juce8 -DGLAZEWHEEL_JUCE_DIR="$juce8" -DGLAZEWHEEL_VST3_VALIDATOR="$validator"
    note_skipped_tests juce8
    note_foreign_bench juce8
else
    echo "=== juce8 skipped: no JUCE 8.0.10 source tree at $juce8"
    outcome "skipped the juce8 lane: no JUCE 8.0.10 source tree at $juce8 (GLAZEWHEEL_JUCE8_DIR), which no Debian package has"
fi

# Leak reports are off: the X, font and GTK libraries that JUCE loads keep caches for the process's
# life. JUCE's own leak detector still checks our objects in the other lanes.
(
    # Every report stops the test, except the one JUCE 7 bug that tests/ubsan.supp names.
    export CC=clang CXX=clang++ ASAN_OPTIONS=detect_leaks=0
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp"
    # The plug-in, its hosts and its tests: not the renderer, a second JUCE build of its own that
    # would take this lane near twice as long, nor the benchmarks; both are built and tested in the
    # JUCE lanes.
    run_lane sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLAZEWHEEL_SANITIZE=address,undefined \
             -DGLAZEWHEEL_FUZZERS=ON -DGLAZEWHEEL_FUZZ_SECONDS="${GLAZEWHEEL_FUZZ_SECONDS:-60}" \
             -DGLAZEWHEEL_FUZZ_SEED="${GLAZEWHEEL_FUZZ_SEED:-1}" \
             -DGLAZEWHEEL_BUILD_RENDERER=OFF -DGLAZEWHEEL_BUILD_BENCHMARKS=OFF
)
outcome "skipped the renderer and the benchmarks in sanitize: not built there, for CI's time (the renderer is a second JUCE build); juce7 runs them"

(
    export CC=clang CXX=clang++ TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    run_lane thread --target stress_tests --label stress \
             -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLAZEWHEEL_SANITIZE=thread
)
