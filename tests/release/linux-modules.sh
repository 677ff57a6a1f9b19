#!/usr/bin/env bash
# The release's Linux modules, VST3 and LV2, the Debian package's and the archive's, install and
# load on every mainstream distribution: each copy passes portable-module.sh (libraries, symbol
# versions, its format's exports); the package's Depends names only packages that Debian 12,
# Ubuntu 22.04 and Ubuntu 24.04 all have by that name, at versions they all have; and the module
# tests pass against the VST3 module with the image codecs hidden (without-codecs.sh).
#   linux-modules.sh DIST LINUX_BUILD
# Exits 77 when everything that ran passed but the test without the codecs could not run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
dist=$(realpath "${1:?usage: $0 DIST LINUX_BUILD}")
module_tests_program=$(realpath "${2:?usage: $0 DIST LINUX_BUILD}")/tests/module_tests
deb=$dist/glazewheel_${version}_amd64.deb
archive=$dist/$name-linux-x86_64.tar.gz
module_path=Glazewheel.vst3/Contents/x86_64-linux/Glazewheel.so
lv2_module_path=Glazewheel.lv2/Glazewheel.so

[ -x "$module_tests_program" ] || fail "no $module_tests_program: build the Linux lane first"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/deb" "$scratch/archive"
dpkg-deb -x "$deb" "$scratch/deb" || fail "cannot unpack $deb"
tar -xzf "$archive" -C "$scratch/archive" "$module_path" "$lv2_module_path" || fail "$archive has no $module_path or $lv2_module_path"
deb_module=$scratch/deb/usr/lib/vst3/$module_path
archive_module=$scratch/archive/$module_path

"$here/portable-module.sh" "$deb_module" "$archive_module"
"$here/portable-module.sh" --format LV2 "$scratch/deb/usr/lib/lv2/$lv2_module_path" "$scratch/archive/$lv2_module_path"

echo "=== the Debian package's Depends"
# The packages it may name, each with the oldest version that Debian 12 (glibc 2.36, GCC 12.2,
# FreeType 2.12.1, zlib 1.2.13), Ubuntu 22.04 (glibc 2.35, GCC 12, FreeType 2.11.1, zlib 1.2.11)
# and Ubuntu 24.04 (all newer) have of it.
declare -A oldest=([libc6]=2.35 [libstdc++6]=12 [libgcc-s1]=12 [libfreetype6]=2.11.1 [zlib1g]=1:1.2.11)

depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
while IFS= read -r clause; do
    [[ $clause =~ ^([a-z0-9][a-z0-9.+-]*)( \(>= ([^ ]+)\))?$ ]] \
        || fail "the Depends entry '$clause' is not one package with at most a lowest version"
    package=${BASH_REMATCH[1]} lowest=${BASH_REMATCH[3]}
    [ -n "${oldest[$package]:-}" ] \
        || fail "the package depends on $package, which Debian 12 and Ubuntu 22.04 and 24.04 do not all have by that name"
    [ -z "$lowest" ] || dpkg --compare-versions "${oldest[$package]}" ge "$lowest" \
        || fail "the package depends on $package $lowest or newer; Ubuntu 22.04 has ${oldest[$package]}"
done <<<"${depends//, /$'\n'}"
saw "Depends: $depends"
saw "each of them a package that Debian 12 and Ubuntu 22.04 and 24.04 have by that name, at a version they have"

# The two copies are one file (deb.sh checks it too), so one run covers both.
cmp -s "$deb_module" "$archive_module" || fail "the package's module differs from the archive's"
status=0
"$here/without-codecs.sh" "$module_tests_program" "$archive_module" || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] || exit $status
exit $status
