#!/usr/bin/env bash
# Makes the release's LV2 bundle in STAGE, beside the Linux VST3 bundle: STAGE/Glazewheel.lv2 with
# the files that hosts read, as the build made them (its manifest.ttl and every file the manifest
# names, the module stripped), and the licence and the notices, which hosts do not read; every mode
# and timestamp fixed.
#   make-lv2-bundle.sh BUNDLE STAGE [ARCH]    (ARCH x86_64, the default, or aarch64)
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 BUNDLE STAGE [ARCH]" >&2; exit 2; }
bundle=$1 stage=$2 arch=${3:-x86_64}
need_epoch
check_notice_sources linux
check_lv2_bundle "$bundle" "$arch"

into=$stage/Glazewheel.lv2
[ ! -e "$into" ] || fail "$into is there already"
mkdir -p "$into"
while IFS= read -r file; do
    if [ "$file" = Glazewheel.so ]; then
        strip_linux_module "$bundle/$file" "$into/$file" "$arch"
    else
        cp "$bundle/$file" "$into/$file"
    fi
done < <(lv2_bundle_files "$bundle")
cp "$top/LICENSE" "$into/LICENSE.txt"
notices linux > "$into/THIRD-PARTY-NOTICES.txt"
normalise "$stage"
