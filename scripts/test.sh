#!/usr/bin/env bash
# Sets up, builds and runs every test: against Debian's JUCE, and against a JUCE 8.0.10 source
# tree too when one is at $GLAZEWHEEL_JUCE8_DIR (default /opt/juce-8.0.10).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi

jobs=$(nproc)
juce8=${GLAZEWHEEL_JUCE8_DIR:-/opt/juce-8.0.10}

run_lane() {
    local name=$1; shift
    echo "=== $name"
    cmake -S . -B "build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "build/$name" --parallel "$jobs"
    ctest --test-dir "build/$name" --output-on-failure --parallel "$jobs"
}

run_lane juce7

if [ -f "$juce8/modules/juce_core/juce_core.h" ]; then
    run_lane juce8 -DGLAZEWHEEL_JUCE_DIR="$juce8"
else
    echo "=== juce8 skipped: no JUCE 8.0.10 source tree at $juce8"
fi
