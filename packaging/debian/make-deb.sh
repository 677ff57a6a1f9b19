#!/usr/bin/env bash
# Builds the Debian package of one Linux architecture from a build tree, through the build's own
# install (cmake --install --prefix /usr into the package's root, as DESTDIR): the VST3 bundle in
# /usr/lib/vst3 (with this architecture's module only), the LV2 bundle in /usr/lib/lv2 and the
# factory presets in /usr/share/vst3/presets/Quillfen/Glazewheel, the modules stripped as the
# archives' are; the copyright and the changelog go under /usr/share/doc (the copyright file
# carries the licences there, as Debian's policy asks). DEPENDS is the package's Depends, which
# depends.sh works out on the system the modules were built on. OUTPUT must not be there yet.
#   make-deb.sh BUILD ARCH DEPENDS OUTPUT      (ARCH x86_64 or aarch64)
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/../lib.sh"

[ $# -eq 4 ] || { echo "usage: $0 BUILD ARCH DEPENDS OUTPUT" >&2; exit 2; }
build=$(realpath "$1") arch=$2 depends=$3 output=$(realpath -m "$4")
need_epoch
need_new_output "$output"
[ -n "${linux_deb_arch[$arch]:-}" ] || fail "no architecture '$arch': x86_64 or aarch64"
deb_arch=${linux_deb_arch[$arch]}
[ -n "$depends" ] || fail "no Depends for the package"
[ -f "$build/cmake_install.cmake" ] || fail "$build is not a build tree (it has no cmake_install.cmake)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/debian/glazewheel
doc=$root/usr/share/doc/glazewheel

DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 \
    || { cat "$scratch/install.log" >&2; fail "cmake --install $build failed"; }

# What the install must have put in: the bundles with their modules, and the presets.
vst3_module=usr/lib/vst3/Glazewheel.vst3/Contents/${linux_arch_folder[$arch]}/Glazewheel.so
lv2_bundle=usr/lib/lv2/Glazewheel.lv2
check_linux_module "$root/$vst3_module" VST3 "$arch"
check_lv2_bundle "$root/$lv2_bundle" "$arch"
check_presets "$root/usr/share/vst3/presets/$presets_folder"
for module in "$vst3_module" "$lv2_bundle/Glazewheel.so"; do
    strip_linux_module "$root/$module" "$scratch/stripped.so" "$arch"
    mv "$scratch/stripped.so" "$root/$module"
done

mkdir -p "$root/DEBIAN" "$doc"
cp "$packaging/debian/copyright" "$doc/copyright"
gzip -9n < "$packaging/debian/changelog" > "$doc/changelog.gz"
normalise "$root"

# As dpkg-gencontrol counts it: every file rounded up to a KiB, every folder one KiB.
installed_size=$(find "$root/usr" -printf '%y %s\n' | awk '$1 == "f" { kib += int(($2 + 1023) / 1024) } $1 != "f" { kib += 1 } END { print kib }')

sed -e "s/@VERSION@/$version/" -e "s/@ARCHITECTURE@/$deb_arch/" -e "s/@DEPENDS@/$depends/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    "$packaging/debian/control" > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
touch -d "@$SOURCE_DATE_EPOCH" "$root/DEBIAN" "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$root" "$output" >/dev/null
