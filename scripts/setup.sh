#!/usr/bin/env bash
# Installs what building and testing Glazewheel needs on Debian 12. Run as root (or through sudo).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    juce-modules-source                  # JUCE 7.0.5 with its VST3 SDK and juceaide
    libxcursor-dev libxcomposite-dev libxrandr-dev libxinerama-dev libfreetype-dev
    libflac-dev libvorbis-dev libogg-dev   # the system codecs Debian's JUCE links
    zlib1g-dev                           # JUCE's compression, and the tests' PNG writer
    libgtest-dev libbenchmark-dev
    ladspa-sdk liblilv-dev               # the LV2 bundle's tests (lilv); the benchmark beside other flangers
    clang libclang-rt-14-dev             # the sanitizer and fuzzing lane
    clang-format                         # the test command's formatting check
    xvfb xauth x11-utils fonts-dejavu-core
    sox                                  # the demo's spectrogram; FLAC and Ogg inputs for the renderer's tests
    lv2-dev sordi lilv-utils             # lv2_validate (with sord_validate), lv2info
    git nsis dpkg-dev zip unzip lintian fakeroot   # the release command and its tests
    ardour                               # Debian's one VST3 host: the preset test runs it headless (ardour7-lua)
)

# The Windows module's cross build and its tests under Wine. Wine comes with the libraries and
# fonts it recommends, which its X11 driver and the editor's text use.
windows_packages=(
    g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest
    wine wine64
)

missing_of() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_windows[@]} -gt 0 ]; then
    apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

if [ ${#missing[@]} -gt 0 ]; then
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ${#missing_windows[@]} -gt 0 ]; then
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing_windows[@]}"
fi
