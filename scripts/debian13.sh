#!/usr/bin/env bash
# Builds the plug-in and runs its module and LV2 tests on Debian 13 as a developer has it: in the
# root trixie-build that scripts/root.sh makes (cached), against that system's own JUCE (8.0.6,
# juce-modules-source) with its GCC 14, warnings as errors, in build/debian13. So a change that
# breaks the build or the tests there shows, though this machine is Debian 12. It builds what the
# run command builds there: the plug-in, its tests, its tools (the renderer, a second build of
# JUCE, among them) and the benchmarks. Needs root (for the root).
#   debian13.sh
# Exits 77 when it cannot run here (not root), saying why.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$top/build/debian13

if [ "$(id -u)" -ne 0 ]; then
    echo "debian13: making and entering the Debian 13 root needs root" >&2
    exit 77
fi

in_root() {
    scripts/root.sh run trixie-build --bind "$top" --env CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" -- "$@"
}

in_root cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLAZEWHEEL_WERROR=ON \
    -DGLAZEWHEEL_BUILD_TESTS=ON -DGLAZEWHEEL_BUILD_BENCHMARKS=ON -DGLAZEWHEEL_BUILD_RENDERER=ON
# The JUCE the configure step found must be the system's 8.0.6, not some other.
juce=$(sed -n 's/^JUCE_DIR:PATH=//p' "$build/CMakeCache.txt")
[[ $juce == */JUCE-8.0.6 ]] || { echo "debian13: the build found JUCE at '$juce', not Debian 13's JUCE 8.0.6" >&2; exit 1; }
in_root cmake --build "$build"
# On an X server of this machine's (the caller's, or a private one): the root has none of its own.
tests/run-with-display.sh scripts/root.sh run trixie-build --bind "$top" -- \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)" -L '^(module|lv2)$'
