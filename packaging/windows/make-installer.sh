#!/usr/bin/env bash
# Builds the Windows installer of a release bundle:
#   make-installer.sh VERSION BUNDLE LICENCE OUTPUT
# BUNDLE is the Glazewheel.vst3 folder to install, LICENCE the text the installer shows.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 VERSION BUNDLE LICENCE OUTPUT" >&2
    exit 2
fi

version=$1
bundle=$(realpath "$2")
licence=$(realpath "$3")
output=$(realpath -m "$4")

# Warnings are errors: a warning from makensis is usually a file or define that was not found.
makensis -V2 -WX -NOCD -DVERSION="$version" -DBUNDLE="$bundle" -DLICENCE="$licence" -DOUTFILE="$output" \
         "$(dirname "$0")/glazewheel.nsi"
[ -s "$output" ] || { echo "$0: makensis wrote no $output" >&2; exit 1; }
