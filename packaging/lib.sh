# shellcheck shell=bash
# Shared by the release command (scripts/release.sh) and the packaging steps beside this file
# (sourced): the version, the fixed locale and time zone, a one-line failure, and the checks of
# the inputs that the release command makes before it packages anything and each step makes again
# for its own inputs.

packaging=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$packaging")
version=$(head -n 1 "$top/VERSION")
# shellcheck disable=SC2034 # for the scripts that source this
name=Glazewheel-$version

# Sorting, dates and tools' messages are the same wherever the release is made.
export TZ=UTC LC_ALL=C

# The release command replaces this with its own, which also says that the output is as it was.
fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup.sh"
    done
}

# Every timestamp in an artefact is SOURCE_DATE_EPOCH, which the release command sets to the
# commit's time unless it is set already.
need_epoch() {
    [[ ${SOURCE_DATE_EPOCH:-} =~ ^[0-9]+$ ]] || fail "no commit time for the timestamps (SOURCE_DATE_EPOCH '${SOURCE_DATE_EPOCH:-}')"
}

# Fixed modes and timestamps for everything that goes into an archive or package.
normalise() {
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod 0644 {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# --- The modules. Each tool's output is taken first, so that a tool that fails says why.

check_linux_module() {
    local module=$1 header exports symbol
    [ -f "$module" ] || fail "the Linux module $module is missing: build it"
    header=$(readelf -h "$module" 2>/dev/null) && grep -q 'Type: *DYN' <<<"$header" \
        && grep -q 'Machine: *Advanced Micro Devices X86-64' <<<"$header" \
        || fail "$module is not an x86-64 shared library: build it again"
    exports=$(nm -D --defined-only "$module" 2>&1) \
        || fail "nm cannot list the symbols that $module exports ($(tail -n 1 <<<"$exports")): build it again"
    exports=$(awk '{ print $3 }' <<<"$exports")
    for symbol in GetPluginFactory ModuleEntry ModuleExit; do
        grep -qx "$symbol" <<<"$exports" || fail "$module does not export $symbol: build it again"
    done
}

check_windows_module() {
    local module=$1 headers symbol
    [ -f "$module" ] || fail "the Windows module $module is missing: build it"
    headers=$(x86_64-w64-mingw32-objdump -p "$module" 2>/dev/null) && grep -q 'file format pei-x86-64' <<<"$headers" \
        || fail "$module is not a 64-bit Windows DLL: build it again"
    for symbol in GetPluginFactory InitDll ExitDll; do
        grep -qE "^\s+\[ *[0-9]+\] $symbol\$" <<<"$headers" || fail "$module does not export $symbol: build it again"
    done
}

# --- The notices that a bundle carries: ours, the packages it was built with, and the licence
# texts that the linked code asks to be shipped, copied from the installed packages.

juce_sdk=/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
windows_runtime_packages=(mingw-w64-common gcc-mingw-w64-base libz-mingw-w64)

check_notice_sources() {
    local licence package
    for licence in "$juce_sdk/LICENSE.txt" "$juce_sdk/base/LICENSE.txt"; do
        [ -f "$licence" ] || fail "$licence is missing: the notices need the VST3 SDK's licences from Debian's juce-modules-source"
    done
    if [ "$1" = windows ]; then
        for package in "${windows_runtime_packages[@]}"; do
            [ -f "/usr/share/doc/$package/copyright" ] || fail "/usr/share/doc/$package/copyright is missing: run scripts/setup.sh"
        done
    fi
}

section() {
    printf '\n\n%s\n%s\n\n' "$1" "$(printf '%s' "$1" | tr -c '\n' '-')"
}

# The notices of a bundle for PLATFORM (linux or windows), on standard output.
notices() {
    local platform=$1 package
    cat "$top/THIRD-PARTY-NOTICES.txt"
    section "Built with these Debian 12 packages"
    if [ "$platform" = windows ]; then
        dpkg-query -W -f='  ${Package} ${Version}\n' juce-modules-source g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
    else
        dpkg-query -W -f='  ${Package} ${Version}\n' juce-modules-source g++
    fi
    section "VST3 SDK: licence of its interfaces (pluginterfaces)"
    cat "$juce_sdk/LICENSE.txt"
    section "VST3 SDK: licence of its base and public.sdk parts"
    cat "$juce_sdk/base/LICENSE.txt"
    if [ "$platform" = windows ]; then
        for package in "${windows_runtime_packages[@]}"; do
            section "Linked statically: $package (its Debian copyright file)"
            cat "/usr/share/doc/$package/copyright"
        done
    fi
}
