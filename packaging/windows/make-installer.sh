#!/usr/bin/env bash
# Builds the Windows installer of a release bundle:
#   make-installer.sh VERSION BUNDLE PRESETS ICON LICENCE OUTPUT
# BUNDLE is the Glazewheel.vst3 folder to install, PRESETS the folder of the factory presets
# (*.vstpreset), ICON the installer's and uninstaller's icon, LICENCE the text the installer shows.
set -euo pipefail

if [ $# -ne 6 ]; then
    echo "usage: $0 VERSION BUNDLE PRESETS ICON LICENCE OUTPUT" >&2
    exit 2
fi

version=$1
bundle=$(realpath "$2")
presets=$(realpath "$3")
icon=$(realpath "$4")
licence=$(realpath "$5")
output=$(realpath -m "$6")

# Warnings are errors: a warning from makensis is usually a file or define that was not found.
makensis -V2 -WX -NOCD -DVERSION="$version" -DBUNDLE="$bundle" -DPRESETS="$presets" -DICON="$icon" \
         -DLICENCE="$licence" -DOUTFILE="$output" "$(dirname "$0")/glazewheel.nsi"
[ -s "$output" ] || { echo "$0: makensis wrote no $output" >&2; exit 1; }
