#!/usr/bin/env bash
# Makes the release bundle of one platform's module in STAGE, the folder whose contents go to that
# platform's users: STAGE/Glazewheel.vst3 with the stripped module in the bundle layout, and the
# licence and the notices in Contents/Resources, every mode and timestamp fixed. One Linux bundle
# holds the module of each Linux architecture, each in its own folder (x86_64-linux,
# aarch64-linux), as the VST3 layout allows.
#   make-bundle.sh windows MODULE STAGE
#   make-bundle.sh linux STAGE ARCH=MODULE...     (ARCH x86_64 or aarch64)
# Windows' strip stamps the DLL with SOURCE_DATE_EPOCH.
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/lib.sh"

usage="usage: $0 windows MODULE STAGE | $0 linux STAGE ARCH=MODULE..."
[ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
platform=$1
need_epoch
check_notice_sources "$platform"

# The modules to put in: "FOLDER MODULE STRIP", one a line.
modules=()
case $platform in
    linux)
        stage=$2
        shift 2
        for pair in "$@"; do
            arch=${pair%%=*} module=${pair#*=}
            [ -n "${linux_arch_folder[$arch]:-}" ] && [ "$pair" != "$arch" ] || fail "no architecture=module in '$pair' ($usage)"
            check_linux_module "$module" VST3 "$arch"
            modules+=("$arch")
            declare "module_$arch=$module"
        done
        strip_module() {
            local module_variable=module_$1
            strip_linux_module "${!module_variable}" "$2" "$1"
        }
        folder_of() { echo "${linux_arch_folder[$1]}"; }
        module_file=Glazewheel.so
        ;;
    windows)
        [ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }
        module=$2 stage=$3
        check_windows_module "$module"
        modules=(windows)
        strip_module() { x86_64-w64-mingw32-strip --strip-unneeded -o "$2" "$module"; }
        folder_of() { echo x86_64-win; }
        module_file=Glazewheel.vst3
        ;;
    *)
        fail "no platform '$platform': linux or windows"
        ;;
esac

bundle=$stage/Glazewheel.vst3
[ ! -e "$bundle" ] || fail "$bundle is there already"
mkdir -p "$bundle/Contents/Resources"
for each in "${modules[@]}"; do
    mkdir -p "$bundle/Contents/$(folder_of "$each")"
    strip_module "$each" "$bundle/Contents/$(folder_of "$each")/$module_file"
done
cp "$top/LICENSE" "$bundle/Contents/Resources/LICENSE.txt"
notices "$platform" > "$bundle/Contents/Resources/THIRD-PARTY-NOTICES.txt"
normalise "$stage"
