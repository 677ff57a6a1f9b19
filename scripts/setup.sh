#!/usr/bin/env bash
# Installs what building and testing Glazewheel needs on Debian 12. Run as root (or through sudo).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    juce-modules-source                  # JUCE 7.0.5 with its VST3 SDK and juceaide
    libxcursor-dev libxcomposite-dev libxrandr-dev libxinerama-dev libfreetype-dev
    libflac-dev libvorbis-dev libogg-dev   # the system codecs Debian's JUCE links
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev             # the sanitizer and fuzzing lane
    xvfb xauth x11-utils fonts-dejavu-core
    sox                                  # the demo's spectrogram
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
