#!/usr/bin/env bash
# Puts the factory presets (every file of PRESETS, each checked to be a VST3 preset of Glazewheel)
# into FOLDER of STAGE, every mode and timestamp fixed.
#   make-presets.sh PRESETS STAGE FOLDER
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 PRESETS STAGE FOLDER" >&2; exit 2; }
presets=$1 stage=$2 folder=$3
need_epoch
check_presets "$presets"

[ ! -e "$stage/$folder" ] || fail "$stage/$folder is there already"
mkdir -p "$stage/$folder"
cp -- "$presets"/* "$stage/$folder/"
normalise "$stage"
