#!/usr/bin/env bash
# Sets up, builds, installs Glazewheel.vst3 into ~/.vst3 and checks the installed bundle the way a
# host sees it: loaded through its factory, identified, and run on audio.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --parallel "$(nproc)"
cmake --install build/release

installed="$HOME/.vst3/Glazewheel.vst3/Contents/x86_64-linux/Glazewheel.so"
echo "Installed $installed"
tests/run-with-display.sh build/release/tests/module_tests "$installed"
