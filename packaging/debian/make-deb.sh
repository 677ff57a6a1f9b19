#!/usr/bin/env bash
# Builds the Debian package from the Linux stage (what make-bundle.sh, make-lv2-bundle.sh and
# make-presets.sh made for Linux): what it installs is listed in the table below, and the copyright
# and the changelog go under /usr/share/doc (the copyright file carries the licences there, as
# Debian's policy asks). OUTPUT must not be there yet.
#   make-deb.sh STAGE OUTPUT
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/../lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 STAGE OUTPUT" >&2; exit 2; }
stage=$(realpath "$1") output=$(realpath -m "$2")
need_epoch
need_new_output "$output"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/debian/glazewheel
doc=$root/usr/share/doc/glazewheel

# Copies a file or folder of the stage into a folder of the package.
install_from_stage() {
    local from=$1 into=$2
    [ -e "$stage/$from" ] || fail "the stage $stage has no $from"
    mkdir -p "$root/$into"
    cp -R "$stage/$from" "$root/$into/"
}

# What the package installs, where Linux hosts look for system-wide plug-ins and presets: the VST3
# bundle's module, the LV2 bundle and the factory presets.
install_from_stage Glazewheel.vst3/Contents/x86_64-linux usr/lib/vst3/Glazewheel.vst3/Contents
install_from_stage Glazewheel.lv2 usr/lib/lv2
install_from_stage "presets/$presets_folder" "usr/share/vst3/presets/${presets_folder%/*}"

# The bundles' licence and notices are the copyright file's here (Debian keeps licences there).
for file in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    [ -f "$root/usr/lib/lv2/Glazewheel.lv2/$file" ] || fail "the stage's Glazewheel.lv2 has no $file"
    rm "$root/usr/lib/lv2/Glazewheel.lv2/$file"
done

mkdir -p "$root/DEBIAN" "$doc"
cp "$packaging/debian/copyright" "$doc/copyright"
gzip -9n < "$packaging/debian/changelog" > "$doc/changelog.gz"
normalise "$root"

# dpkg-shlibdeps reads the package's name from a control file in the source's debian/ folder.
printf 'Source: glazewheel\n\nPackage: glazewheel\nArchitecture: amd64\n' > "$scratch/debian/control"
mapfile -t libraries < <(cd "$scratch" && find debian/glazewheel -type f -name '*.so' | sort)
depends=$(cd "$scratch" && dpkg-shlibdeps -O "${libraries[@]/#/-e}" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies of ${libraries[*]}"
# As dpkg-gencontrol counts it: every file rounded up to a KiB, every folder one KiB.
installed_size=$(find "$root/usr" -printf '%y %s\n' | awk '$1 == "f" { kib += int(($2 + 1023) / 1024) } $1 != "f" { kib += 1 } END { print kib }')

sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    "$packaging/debian/control" > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
touch -d "@$SOURCE_DATE_EPOCH" "$root/DEBIAN" "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$root" "$output" >/dev/null
