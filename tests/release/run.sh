#!/usr/bin/env bash
# The release lane: makes a release with the release command from the test command's Linux and
# Windows builds as they are (--no-build: the modules that its other lanes have just tested, which
# the release command checks are up to date), then tests every artefact.
#   tests/release/run.sh [LINUX_BUILD [WINDOWS_BUILD]]
# The Linux build's fixed render (written by its module tests) is compared with the installed
# Windows module's when it is there.
set -euo pipefail
cd "$(dirname "$0")/../.."

linux_build=${1:-build/juce7}
windows_build=${2:-build/windows}
dist=build/release/dist

scripts/release.sh --no-build --out "$dist" --linux-build "$linux_build" --windows-build "$windows_build"

reference=$linux_build/tests/fixed-render.f32
[ -f "$reference" ] || reference=

tests/release/archives.sh "$dist"
tests/release/reproducible.sh "$dist" "$linux_build" "$windows_build"
tests/release/failures.sh "$linux_build" "$windows_build"
tests/release/deb.sh "$dist" "$linux_build"
# 77: all that ran passed, but the module's test without the image codecs needs root.
linux_modules=0
tests/release/linux-modules.sh "$dist" "$linux_build" || linux_modules=$?
[ $linux_modules -eq 0 ] || [ $linux_modules -eq 77 ] || exit $linux_modules
tests/release/installer.sh "$dist" "$windows_build" ${reference:+"$(realpath "$reference")"}
if [ $linux_modules -eq 77 ]; then
    echo "=== release: every test that ran passed; the Linux module's test without the image codecs did not run (see above)"
else
    echo "=== release: every test passed"
fi
