#!/usr/bin/env bash
# The release lane: makes a release with the release command from the test command's Linux and
# Windows builds as they are (--no-build: the modules that its other lanes have just tested, which
# the release command checks are up to date), then tests every artefact.
#   tests/release/run.sh [LINUX_BUILD [WINDOWS_BUILD]]
# Exits 77 when every test that ran passed but one could not run here (the load test without the
# image codecs needs root).
#
# The installed Windows module's render is compared with the Linux build's fixed render, which
# the Linux build's module tests write: without it the lane stops at once.
#
# The release is made with --allow-dirty, so that the lane tests the packaging of a checkout with
# changes that are not committed too (a developer's, before a commit); on a clean one (CI's) that
# makes no difference. For that release a note that is not committed lies in the checkout, and
# archives.sh checks that the source archive holds the commit's files alone, without it.
#
# The tests see a dpkg (tests/release/sandbox) that refuses to change this machine's packages
# unless GLAZEWHEEL_DEB_TEST_ROOT=system asks for that.
set -euo pipefail
cd "$(dirname "$0")/../.."

linux_build=${1:-build/juce7}
windows_build=${2:-build/windows}
dist=build/release/dist

reference=$linux_build/tests/fixed-render.f32
if [ ! -s "$reference" ]; then
    echo "release lane: no fixed render $reference, which the installed Windows module's render is compared with: run the Linux build's module tests first" >&2
    exit 1
fi
export PATH=$PWD/tests/release/sandbox:$PATH

stray_note=$(mktemp stray-note.XXXXXX)
trap 'rm -f "$stray_note"' EXIT
echo "A note that is not committed: the source archive must not hold it." > "$stray_note"
scripts/release.sh --no-build --allow-dirty --out "$dist" --linux-build "$linux_build" --windows-build "$windows_build"
rm "$stray_note"

tests/release/archives.sh "$dist" "$linux_build"
tests/release/reproducible.sh "$dist" "$linux_build" "$windows_build"
tests/release/failures.sh "$linux_build" "$windows_build"
tests/release/deb.sh "$dist" "$linux_build"
# 77: all that ran passed, but the module's test without the image codecs needs root.
linux_modules=0
tests/release/linux-modules.sh "$dist" "$linux_build" || linux_modules=$?
[ $linux_modules -eq 0 ] || [ $linux_modules -eq 77 ] || exit $linux_modules
tests/release/installer.sh "$dist" "$windows_build" "$linux_build"
if [ $linux_modules -eq 77 ]; then
    echo "=== release: every test that ran passed; the Linux module's test without the image codecs did not run (see above)"
    exit 77
fi
echo "=== release: every test passed"
