#!/usr/bin/env bash
# Packaging the same builds again gives the same bytes, in another time zone and locale and under a
# stricter umask: every timestamp, owner, mode and file order in the artefacts is fixed.
#   reproducible.sh DIST LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dist=$(realpath "${1:?usage: $0 DIST LINUX_BUILD WINDOWS_BUILD}")
linux_build=$(realpath "${2:?usage: $0 DIST LINUX_BUILD WINDOWS_BUILD}")
windows_build=$(realpath "${3:?usage: $0 DIST LINUX_BUILD WINDOWS_BUILD}")

echo "=== the same builds packaged again"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(
    umask 077
    export TZ=Pacific/Kiritimati LANG=C.UTF-8
    unset LC_ALL
    quietly "$top/scripts/release.sh" --no-build --allow-dirty --linux-build "$linux_build" --windows-build "$windows_build" --out "$scratch/again"
) || fail "the release command failed the second time"

diff "$dist/SHA256SUMS" "$scratch/again/SHA256SUMS" >/dev/null \
    || fail "the second packaging differs: $(diff "$dist/SHA256SUMS" "$scratch/again/SHA256SUMS" | grep '^>' | awk '{ print $3 }' | tr '\n' ' ')"
saw "byte-identical again (umask 077, TZ $(TZ=Pacific/Kiritimati date +%z)): $(awk '{ print $2 }' "$dist/SHA256SUMS" | tr '\n' ' ')"
