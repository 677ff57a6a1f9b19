#!/usr/bin/env bash
# The release's Linux modules, VST3 and LV2 of each architecture, the Debian packages' and the
# archives', install and load on every mainstream distribution from Debian 11 and Ubuntu 20.04 on:
# each copy passes portable-module.sh (libraries, symbol versions of glibc 2.31 and GCC 10 at most,
# its format's exports); each package's Depends names only packages that Debian 11, Ubuntu 20.04
# and everything newer have by that name, at versions they all have; and the module tests pass
# against the x86-64 VST3 module with the image codecs hidden (without-codecs.sh).
#   linux-modules.sh DIST LINUX_BUILD
# Exits 77 when everything that ran passed but the test without the codecs could not run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
dist=$(realpath "${1:?usage: $0 DIST LINUX_BUILD}")
module_tests_program=$(realpath "${2:?usage: $0 DIST LINUX_BUILD}")/tests/module_tests
lv2_module_path=Glazewheel.lv2/Glazewheel.so

[ -x "$module_tests_program" ] || fail "no $module_tests_program: build the Linux lane first"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
declare -A deb_arch=([x86_64]=amd64 [aarch64]=arm64)
for arch in x86_64 aarch64; do
    deb=$dist/glazewheel_${version}_${deb_arch[$arch]}.deb
    archive=$dist/$name-linux-$arch.tar.gz
    module_path=Glazewheel.vst3/Contents/$arch-linux/Glazewheel.so
    mkdir "$scratch/deb-$arch" "$scratch/archive-$arch"
    dpkg-deb -x "$deb" "$scratch/deb-$arch" || fail "cannot unpack $deb"
    tar -xzf "$archive" -C "$scratch/archive-$arch" "$module_path" "$lv2_module_path" || fail "$archive has no $module_path or $lv2_module_path"
    "$here/portable-module.sh" "$scratch/deb-$arch/usr/lib/vst3/$module_path" "$scratch/archive-$arch/$module_path"
    "$here/portable-module.sh" --format LV2 "$scratch/deb-$arch/usr/lib/lv2/$lv2_module_path" "$scratch/archive-$arch/$lv2_module_path"
    # The two copies are one file (deb.sh checks it too).
    cmp -s "$scratch/deb-$arch/usr/lib/vst3/$module_path" "$scratch/archive-$arch/$module_path" \
        || fail "the ${deb_arch[$arch]} package's module differs from the $arch archive's"
done
deb_module=$scratch/deb-x86_64/usr/lib/vst3/Glazewheel.vst3/Contents/x86_64-linux/Glazewheel.so
archive_module=$scratch/archive-x86_64/Glazewheel.vst3/Contents/x86_64-linux/Glazewheel.so

# The packages a package may name, each with the oldest version that Debian 11 (glibc 2.31, GCC
# 10.2, FreeType 2.10.4, zlib 1.2.11), Ubuntu 20.04 (glibc 2.31, GCC 10, FreeType 2.10.1, zlib
# 1.2.11) and everything newer have of it.
declare -A oldest=([libc6]=2.31 [libstdc++6]=10 [libgcc-s1]=10 [libfreetype6]=2.10.1 [zlib1g]=1:1.2.11)

for arch in x86_64 aarch64; do
deb=$dist/glazewheel_${version}_${deb_arch[$arch]}.deb
echo "=== the Debian package's Depends ($(basename "$deb"))"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
while IFS= read -r clause; do
    [[ $clause =~ ^([a-z0-9][a-z0-9.+-]*)( \(>= ([^ ]+)\))?$ ]] \
        || fail "the Depends entry '$clause' is not one package with at most a lowest version"
    package=${BASH_REMATCH[1]} lowest=${BASH_REMATCH[3]}
    [ -n "${oldest[$package]:-}" ] \
        || fail "the package depends on $package, which Debian 11 and Ubuntu 20.04 do not both have by that name"
    [ -z "$lowest" ] || dpkg --compare-versions "${oldest[$package]}" ge "$lowest" \
        || fail "the package depends on $package $lowest or newer; Debian 11 or Ubuntu 20.04 has ${oldest[$package]}"
done <<<"${depends//, /$'\n'}"
saw "Depends: $depends"
saw "each of them a package that Debian 11, Ubuntu 20.04 and everything newer have by that name, at a version they have"
done

status=0
"$here/without-codecs.sh" "$module_tests_program" "$archive_module" || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] || exit $status
exit $status
