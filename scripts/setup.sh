#!/usr/bin/env bash
# Installs what Glazewheel needs on Debian 12 (bookworm) or 13 (trixie). Run as root (or through
# sudo).
#   setup.sh         everything: building, every test lane, the release (the test and release commands)
#   setup.sh --run   only what the run command needs: building, its check of the installed
#                    bundles, its demo and gallery
set -euo pipefail

case ${1:-} in
    "") all=yes ;;
    --run) all=no ;;
    *) echo "usage: setup.sh [--run]" >&2; exit 2 ;;
esac

# The few packages whose names differ between the releases.
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null || true)
case $codename in
    bookworm) clang_runtime=libclang-rt-14-dev jack_tools=() ;;
    trixie)   clang_runtime=libclang-rt-19-dev jack_tools=(jack-example-tools) ;;  # jack_wait left jackd2
    *)        echo "setup.sh: this is '${codename:-an unknown system}'; setup.sh knows Debian 12 (bookworm) and 13 (trixie)" >&2; exit 1 ;;
esac

# The build (with its tests and benchmarks, which the run command's check uses), the check under a
# virtual X server, and the demo's spectrograms.
packages=(
    cmake ninja-build g++ pkg-config
    juce-modules-source                  # JUCE (7.0.5 on Debian 12, 8.0.6 on 13) with its VST3 SDK and juceaide
    libxcursor-dev libxcomposite-dev libxrandr-dev libxinerama-dev libfreetype-dev
    libflac-dev libvorbis-dev libogg-dev   # the system codecs Debian's JUCE links
    zlib1g-dev                           # JUCE's compression, and the tests' PNG writer
    libgtest-dev libbenchmark-dev
    liblilv-dev lv2-dev                  # the LV2 host (host/Lv2Host.h): the LV2 presets and tests
    xvfb xauth x11-utils fonts-dejavu-core
    sox                                  # the demo's spectrograms; FLAC and Ogg inputs for the renderer's tests
    lame                                 # the product page's MP3s (tools/site/make-site.sh)
)

# The test command's other lanes and tests, and the release command.
test_packages=(
    ladspa-sdk                           # the benchmark beside other flangers (with lilv)
    clang "$clang_runtime"               # the sanitizer and fuzzing lane
    clang-format                         # the test command's formatting check
    sordi lilv-utils                     # lv2_validate (with sord_validate), lv2info, lv2apply
    lv2file                              # a command-line LV2 host: the preset and controls tests render through it
    jalv jackd2 "${jack_tools[@]}"       # jalv's console on a JACK server of the test's own
    audacity                             # Debian's Audacity applies the LV2 through its scripting pipe
    git nsis dpkg-dev zip unzip lintian fakeroot   # the release command and its tests
    ardour                               # Debian's one VST3 host: the preset test runs it headless (ardour7-lua)
    debootstrap qemu-user-static binfmt-support   # the roots of other releases and of arm64 (scripts/root.sh)
    binutils-aarch64-linux-gnu           # the release's arm64 modules: strip and nm
)

# The Windows module's cross build and its tests under Wine. Wine comes with the libraries and
# fonts it recommends, which its X11 driver and the editor's text use.
windows_packages=(
    g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest
    wine wine64
)

# The page test: Debian's Chromium, driven from Node.js by an npm package that the test installs,
# and mpg123 to decode the page's sounds. Node.js and npm come from Debian unless the machine has
# them already (from NodeSource, say, whose nodejs holds npm and conflicts with Debian's).
test_packages+=(chromium mpg123)
command -v node >/dev/null || test_packages+=(nodejs)
command -v npm >/dev/null || test_packages+=(npm)

if [ "$all" = yes ]; then
    packages+=("${test_packages[@]}")
else
    windows_packages=()
fi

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
