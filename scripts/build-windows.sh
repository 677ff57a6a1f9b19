#!/usr/bin/env bash
# Sets up and cross-builds the 64-bit Windows module with MinGW-w64 against Debian's JUCE:
# build/windows/plugin/Glazewheel_artefacts/Release/VST3/Glazewheel.vst3, in the VST3 bundle layout
# (Contents/x86_64-win/Glazewheel.vst3). Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi

cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-mingw-w64.cmake "$@"
cmake --build build/windows --parallel "$(nproc)"

echo "Windows module: build/windows/plugin/Glazewheel_artefacts/Release/VST3/Glazewheel.vst3"
