#!/usr/bin/env bash
# Sets up, builds and runs every test: against Debian's JUCE; the Windows module cross-built with
# MinGW-w64 and its module-level tests under Wine, its output compared with the Linux module's;
# against a JUCE 8.0.10 source tree too when one is at $GLAZEWHEEL_JUCE8_DIR (default
# /opt/juce-8.0.10); once more built with Clang
# under AddressSanitizer and UndefinedBehaviorSanitizer, with the libFuzzer targets fuzzing for
# $GLAZEWHEEL_FUZZ_SECONDS (default 60) each from seed $GLAZEWHEEL_FUZZ_SEED (default 1); and the
# stress tests under ThreadSanitizer.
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

echo "=== format"
scripts/check-format.sh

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
    echo "=== $name"
    cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLAZEWHEEL_WERROR=ON "$@"
    cmake --build "build/$name" --parallel "$jobs" "${target[@]}"
    ctest --test-dir "build/$name" --output-on-failure --no-tests=error --parallel "$jobs" "${label[@]}"
}

run_lane juce7

# The Linux module's fixed render (written by its module tests) is what the Windows module's must match.
run_lane windows -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-mingw-w64.cmake \
         -DGLAZEWHEEL_LINUX_REFERENCE="$PWD/build/juce7/tests/fixed-render.f32"

# The release made from the two builds above, and its installer, package and archive tests.
echo "=== release"
tests/release/run.sh build/juce7 build/windows

if [ -f "$juce8/modules/juce_core/juce_core.h" ]; then
    run_lane juce8 -DGLAZEWHEEL_JUCE_DIR="$juce8"
else
    echo "=== juce8 skipped: no JUCE 8.0.10 source tree at $juce8"
fi

# Leak reports are off: the X, font and GTK libraries that JUCE loads keep caches for the process's
# life. JUCE's own leak detector still checks our objects in the other lanes.
(
    # Every report stops the test, except the one JUCE 7 bug that tests/ubsan.supp names.
    export CC=clang CXX=clang++ ASAN_OPTIONS=detect_leaks=0
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp"
    run_lane sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLAZEWHEEL_SANITIZE=address,undefined \
             -DGLAZEWHEEL_FUZZERS=ON -DGLAZEWHEEL_FUZZ_SECONDS="${GLAZEWHEEL_FUZZ_SECONDS:-60}" \
             -DGLAZEWHEEL_FUZZ_SEED="${GLAZEWHEEL_FUZZ_SEED:-1}"
)

(
    export CC=clang CXX=clang++ TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    run_lane thread --target stress_tests --label stress \
             -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLAZEWHEEL_SANITIZE=thread
)
