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

# A step writes its output where nothing is yet: the release command runs the steps into a
# temporary folder of its own, and a step run by hand replaces no file.
need_new_output() {
    [ ! -e "$1" ] && [ ! -L "$1" ] || fail "$1 is there already; a packaging step writes only a new file"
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

# The entry points of each format's Linux module.
declare -A linux_entry_points=([VST3]="GetPluginFactory ModuleEntry ModuleExit" [LV2]="lv2_descriptor lv2ui_descriptor")

# The Linux architectures of a release: each one's folder in a VST3 bundle, ELF machine as readelf
# names it, Debian architecture, and the prefix of the binutils that read its modules.
# shellcheck disable=SC2034 # for the scripts that source this
linux_architectures=(x86_64 aarch64)
declare -A linux_arch_folder=([x86_64]=x86_64-linux [aarch64]=aarch64-linux)
declare -A linux_machine=([x86_64]="Advanced Micro Devices X86-64" [aarch64]=AArch64)
# shellcheck disable=SC2034 # for the scripts that source this
declare -A linux_deb_arch=([x86_64]=amd64 [aarch64]=arm64)
declare -A linux_binutils=([x86_64]="" [aarch64]=aarch64-linux-gnu-)
declare -A linux_arch_name=([x86_64]=x86-64 [aarch64]=arm64)

# check_linux_module MODULE [VST3|LV2 [ARCH]]    (ARCH x86_64, the default, or aarch64)
check_linux_module() {
    local module=$1 format=${2:-VST3} arch=${3:-x86_64} header exports symbol
    [ -f "$module" ] || fail "the Linux $format module $module is missing: build it"
    header=$(readelf -h "$module" 2>/dev/null) && grep -q 'Type: *DYN' <<<"$header" \
        && grep -q "Machine: *${linux_machine[$arch]}\$" <<<"$header" \
        || fail "$module is not an ${linux_arch_name[$arch]} shared library: build it again"
    exports=$("${linux_binutils[$arch]}nm" -D --defined-only "$module" 2>&1) \
        || fail "nm cannot list the symbols that $module exports ($(tail -n 1 <<<"$exports")): build it again"
    exports=$(awk '{ print $3 }' <<<"$exports")
    for symbol in ${linux_entry_points[$format]}; do
        grep -qx "$symbol" <<<"$exports" || fail "$module does not export $symbol: build it again"
    done
}

# Strips a Linux module of everything that loading it does not need: strip_linux_module IN OUT [ARCH].
strip_linux_module() {
    "${linux_binutils[${3:-x86_64}]}strip" --strip-unneeded --remove-section=.comment --remove-section=.note -o "$2" "$1"
}

# The files of an LV2 bundle that hosts read, one a line: manifest.ttl and every file it names (its
# relative references, such as <dsp.ttl> and <Glazewheel.so>, %-escapes decoded).
lv2_bundle_files() {
    local reference
    echo manifest.ttl
    grep -o '<[^<>:/]*>' "$1/manifest.ttl" | tr -d '<>' | grep . | while IFS= read -r reference; do
        printf '%b\n' "${reference//%/\\x}"
    done | LC_ALL=C sort -u
}

# An LV2 bundle as the build makes it: a manifest, every file it names there, and the module.
#   check_lv2_bundle BUNDLE [ARCH]
check_lv2_bundle() {
    local bundle=$1 arch=${2:-x86_64} file
    [ -f "$bundle/manifest.ttl" ] || fail "the LV2 bundle $bundle has no manifest.ttl: build it"
    while IFS= read -r file; do
        [ -f "$bundle/$file" ] || fail "the LV2 bundle $bundle has no $file, which its manifest names: build it again"
    done < <(lv2_bundle_files "$bundle")
    lv2_bundle_files "$bundle" | grep -qx Glazewheel.so || fail "the manifest of $bundle names no Glazewheel.so: build it again"
    check_linux_module "$bundle/Glazewheel.so" LV2 "$arch"
}

# --- The factory presets: every file of the folder a VST3 preset of Glazewheel's component, named
# so that Windows can store it and hosts list it (Ardour takes names ending in lower-case
# .vstpreset that do not start with a dot; Windows refuses <>:"/\|?* in names). Printable ASCII
# only, which every file system and makensis take in any locale.

# shellcheck disable=SC2034 # for the scripts that source this
presets_folder=Quillfen/Glazewheel
component_class_id=ABCDEF019182FAEB516C666E477A7768

check_presets() {
    local folder=$1 file name magic class list_offset size
    [ -d "$folder" ] || fail "there are no factory presets: $folder is missing (build the target glazewheel_factory_presets)"
    [ -n "$(ls -A "$folder")" ] || fail "there are no factory presets: $folder is empty (build the target glazewheel_factory_presets)"
    for file in "$folder"/* "$folder"/.[!.]*; do
        [ -e "$file" ] || [ -L "$file" ] || continue
        name=${file##*/}
        [ -f "$file" ] && [ ! -L "$file" ] || fail "$file is not a file; $folder holds only presets"
        [[ $name == ?*.vstpreset && $name != .* && $name != *[\<\>:\"\\\|?*]* && $name =~ ^[[:print:]]+$ ]] \
            || fail "$file is not named as a preset must be (Name.vstpreset in printable ASCII, without a leading dot or any of <>:\"\\|?*)"
        # 'VST3', the format's version 1 (little-endian), the class ID as 32 hex characters, and the
        # offset of the chunk list, where 'List' stands.
        size=$(stat -c %s "$file")
        magic=$(head -c 4 "$file" | tr -c '[:print:]' '.')
        [ "$size" -ge 48 ] && [ "$magic" = VST3 ] && [ "$(od -An --endian=little -tu4 -j 4 -N 4 "$file" | tr -d ' ')" = 1 ] \
            || fail "$file is not a VST3 preset (no 'VST3' header of version 1)"
        class=$(tail -c +9 "$file" | head -c 32 | tr -c '[:print:]' '.')
        [ "$class" = "$component_class_id" ] || fail "$file is a preset of another plug-in (class $class, not $component_class_id)"
        list_offset=$(od -An --endian=little -tu8 -j 40 -N 8 "$file" | tr -d ' ')
        [ "$list_offset" -ge 48 ] && [ "$list_offset" -le $((size - 4)) ] \
            && [ "$(tail -c +$((list_offset + 1)) "$file" | head -c 4)" = List ] \
            || fail "$file is cut short or damaged: its chunk list is not at offset $list_offset"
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
lv2_headers_licence=/usr/share/juce/modules/juce_audio_processors/format_types/LV2_SDK/lv2/COPYING
windows_runtime_packages=(mingw-w64-common gcc-mingw-w64-base libz-mingw-w64)

check_notice_sources() {
    local licence package
    for licence in "$juce_sdk/LICENSE.txt" "$juce_sdk/base/LICENSE.txt"; do
        [ -f "$licence" ] || fail "$licence is missing: the notices need the VST3 SDK's licences from Debian's juce-modules-source"
    done
    if [ "$1" = linux ]; then
        [ -f "$lv2_headers_licence" ] || fail "$lv2_headers_licence is missing: the notices need the LV2 headers' licence from Debian's juce-modules-source"
    fi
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
    elif [ -n "${GLAZEWHEEL_LINUX_COMPILERS:-}" ]; then
        # The modules' compilers, where they were not this machine's (scripts/release.sh).
        dpkg-query -W -f='  ${Package} ${Version}\n' juce-modules-source
        section "Compiled with these Debian 11 packages"
        printf '%s\n' "$GLAZEWHEEL_LINUX_COMPILERS"
    else
        dpkg-query -W -f='  ${Package} ${Version}\n' juce-modules-source g++
    fi
    section "VST3 SDK: licence of its interfaces (pluginterfaces)"
    cat "$juce_sdk/LICENSE.txt"
    section "VST3 SDK: licence of its base and public.sdk parts"
    cat "$juce_sdk/base/LICENSE.txt"
    if [ "$platform" = linux ]; then
        section "LV2: licence of its headers (lv2)"
        cat "$lv2_headers_licence"
    fi
    if [ "$platform" = windows ]; then
        for package in "${windows_runtime_packages[@]}"; do
            section "Linked statically: $package (its Debian copyright file)"
            cat "/usr/share/doc/$package/copyright"
        done
    fi
}
