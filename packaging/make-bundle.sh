#!/usr/bin/env bash
# Makes the release bundle of one platform's module in STAGE, the folder whose contents go to that
# platform's users: STAGE/Glazewheel.vst3 with the stripped module in the bundle layout, and the
# licence and the notices in Contents/Resources, every mode and timestamp fixed.
#   make-bundle.sh linux|windows MODULE STAGE
# Windows' strip stamps the DLL with SOURCE_DATE_EPOCH.
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 linux|windows MODULE STAGE" >&2; exit 2; }
platform=$1 module=$2 stage=$3
need_epoch
check_notice_sources "$platform"

case $platform in
    linux)
        check_linux_module "$module"
        arch_folder=x86_64-linux module_file=Glazewheel.so
        strip_module() { strip_linux_module "$module" "$1"; }
        ;;
    windows)
        check_windows_module "$module"
        arch_folder=x86_64-win module_file=Glazewheel.vst3
        strip_module() { x86_64-w64-mingw32-strip --strip-unneeded -o "$1" "$module"; }
        ;;
    *)
        fail "no platform '$platform': linux or windows"
        ;;
esac

bundle=$stage/Glazewheel.vst3
[ ! -e "$bundle" ] || fail "$bundle is there already"
mkdir -p "$bundle/Contents/$arch_folder" "$bundle/Contents/Resources"
strip_module "$bundle/Contents/$arch_folder/$module_file"
cp "$top/LICENSE" "$bundle/Contents/Resources/LICENSE.txt"
notices "$platform" > "$bundle/Contents/Resources/THIRD-PARTY-NOTICES.txt"
normalise "$stage"
