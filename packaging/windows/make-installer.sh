#!/usr/bin/env bash
# Builds the Windows installer of a release bundle:
#   make-installer.sh VERSION BUNDLE PRESETS ICON LICENCE OUTPUT
# BUNDLE is the Glazewheel.vst3 folder to install, PRESETS the folder of the factory presets
# (*.vstpreset), ICON the installer's and uninstaller's icon, LICENCE the text the installer shows.
# OUTPUT must not be there yet: the release command makes it in a folder of its own.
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

if [ -e "$output" ] || [ -L "$output" ]; then
    echo "$0: $output is there already; the installer is written only as a new file" >&2
    exit 1
fi

# Warnings are errors: a warning from makensis is usually a file or define that was not found.
makensis -V2 -WX -NOCD -DVERSION="$version" -DBUNDLE="$bundle" -DPRESETS="$presets" -DICON="$icon" \
         -DLICENCE="$licence" -DOUTFILE="$output" "$(dirname "$0")/glazewheel.nsi"
[ -s "$output" ] || { echo "$0: makensis wrote no $output" >&2; exit 1; }
