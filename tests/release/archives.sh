#!/usr/bin/env bash
# The release folder holds exactly the artefacts, SHA256SUMS verifies them, the Linux archive and
# the Windows zip each unpack to exactly one Glazewheel.vst3 folder in the bundle layout, with the
# licence and the notices each platform's build asks for, and the source archive is the commit.
#   archives.sh DIST
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dist=$(realpath "${1:?usage: $0 DIST}")

echo "=== release archives in $dist"
expected=$(LC_ALL=C sort <<EOF
$name-linux-x86_64.tar.gz
$name-source.tar.gz
$name-windows-x64-setup.exe
$name-windows-x64.zip
SHA256SUMS
glazewheel_${version}_amd64.deb
EOF
)
[ "$(tree_of "$dist")" = "$expected" ] || fail "$dist holds $(tree_of "$dist" | tr '\n' ' '), not the six files of a release"
saw "the six files: $(tr '\n' ' ' <<<"$expected")"

[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort)" = "$(grep -vx SHA256SUMS <<<"$expected")" ] \
    || fail "SHA256SUMS does not list exactly the five artefacts"
(cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
saw "SHA256SUMS lists the five artefacts and verifies"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each archive: one top-level folder, the bundle layout, the repository's licence, and notices that
# are ours followed by the licence texts (and, for Windows, the static runtime's copyright files).
check_bundle_archive() {
    local archive=$1 folder=$2 arch_folder=$3 module=$4
    [ "$(ls -A "$folder")" = Glazewheel.vst3 ] || fail "$archive unpacks to $(ls -A "$folder" | tr '\n' ' '), not one Glazewheel.vst3 folder"
    [ "$(tree_of "$folder/Glazewheel.vst3")" = "$(bundle_layout "$arch_folder" "$module")" ] \
        || fail "$archive's bundle is laid out as $(tree_of "$folder/Glazewheel.vst3" | tr '\n' ' ')"
    local resources=$folder/Glazewheel.vst3/Contents/Resources
    cmp -s "$resources/LICENSE.txt" "$top/LICENSE" || fail "$archive's LICENSE.txt is not the repository's LICENSE"
    cmp -s <(head -c "$(stat -c %s "$top/THIRD-PARTY-NOTICES.txt")" "$resources/THIRD-PARTY-NOTICES.txt") "$top/THIRD-PARTY-NOTICES.txt" \
        || fail "$archive's notices do not start with THIRD-PARTY-NOTICES.txt"
    grep -q "Steinberg VST3 License" "$resources/THIRD-PARTY-NOTICES.txt" \
        && grep -q "Redistributions in binary form must reproduce" "$resources/THIRD-PARTY-NOTICES.txt" \
        || fail "$archive's notices lack the VST3 SDK's licence texts"
    saw "$archive: one Glazewheel.vst3 folder, $(tree_of "$folder/Glazewheel.vst3" | grep -vc '/$') files in the bundle layout, LICENSE and notices"
}

mkdir "$scratch/linux" "$scratch/windows" "$scratch/source"
tar -xzf "$dist/$name-linux-x86_64.tar.gz" -C "$scratch/linux"
check_bundle_archive "$name-linux-x86_64.tar.gz" "$scratch/linux" x86_64-linux Glazewheel.so
[ -z "$(tar -tvzf "$dist/$name-linux-x86_64.tar.gz" | awk '$2 != "0/0"')" ] || fail "the Linux archive has files not owned by 0/0"
linux_module=$scratch/linux/Glazewheel.vst3/Contents/x86_64-linux/Glazewheel.so
# Each tool's output is taken first, so that a tool that fails fails the test rather than passing
# for a module without the sections looked for.
header=$(readelf -h "$linux_module") || fail "readelf cannot read the Linux module's header"
grep -q 'Type: *DYN' <<<"$header" && grep -q 'Machine: *Advanced Micro Devices X86-64' <<<"$header" \
    || fail "the Linux module is not an x86-64 shared library"
sections=$(readelf -S "$linux_module") || fail "readelf cannot list the Linux module's sections"
! grep -qE ' \.(symtab|debug_)' <<<"$sections" || fail "the Linux module is not stripped"
saw "the Linux module is a stripped x86-64 shared library, owner 0/0"

unzip -q "$dist/$name-windows-x64.zip" -d "$scratch/windows"
check_bundle_archive "$name-windows-x64.zip" "$scratch/windows" x86_64-win Glazewheel.vst3
notices=$scratch/windows/Glazewheel.vst3/Contents/Resources/THIRD-PARTY-NOTICES.txt
for package in mingw-w64-common gcc-mingw-w64-base libz-mingw-w64; do
    grep -q "Linked statically: $package" "$notices" || fail "the Windows notices lack $package's copyright file"
done
windows_module=$scratch/windows/Glazewheel.vst3/Contents/x86_64-win/Glazewheel.vst3
header=$(x86_64-w64-mingw32-objdump -f "$windows_module") || fail "objdump cannot read the Windows module's header"
grep -q 'file format pei-x86-64' <<<"$header" || fail "the Windows module is not a 64-bit DLL"
sections=$(x86_64-w64-mingw32-objdump -h "$windows_module") || fail "objdump cannot list the Windows module's sections"
! grep -q ' \.debug_' <<<"$sections" || fail "the Windows module still has debug sections"
saw "the Windows module is a 64-bit DLL without debug sections; its notices carry the MinGW-w64, GCC and zlib copyright files"

# The source archive: exactly the files of the commit (HEAD), with their bytes and modes as git
# stores them, whatever else the checkout holds; git's own record of the commit in its header.
source_archive=$dist/$name-source.tar.gz
commit=$(git -C "$top" rev-parse HEAD)
tar -xzf "$source_archive" -C "$scratch/source"
[ "$(ls -A "$scratch/source")" = "$name" ] || fail "the source archive does not unpack to one $name folder"
[ -z "$(tar --numeric-owner -tvzf "$source_archive" | awk '$2 != "0/0"')" ] || fail "the source archive has files not owned by 0/0"
# As git ls-tree lists a commit's files: mode, object ID, path.
expected_source=$(git -C "$top" ls-tree -r --full-tree "$commit" | sed 's/ blob / /' | tr '\t' ' ' | LC_ALL=C sort -k 3)
archived_source=$(
    cd "$scratch/source/$name"
    find . -type f -printf '%P\n' | LC_ALL=C sort | while IFS= read -r file; do
        printf '%s %s %s\n' "$([ -x "$file" ] && echo 100755 || echo 100644)" "$(git hash-object --no-filters "$file")" "$file"
    done
)
[ "$archived_source" = "$expected_source" ] \
    || fail "the source archive is not the commit's files: $(diff <(echo "$expected_source") - <<<"$archived_source" | grep '^[<>]' | head -5 | tr '\n' ';')"
[ -z "$(cd "$scratch/source/$name" && find . ! -type f ! -type d)" ] || fail "the source archive holds other things than files and folders"
[ -z "$(tar -tvzf "$source_archive" | awk '$1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x"')" ] \
    || fail "the source archive has files whose modes are neither 0644 nor 0755"
[ "$(gzip -dc "$source_archive" | git get-tar-commit-id)" = "$commit" ] || fail "the source archive does not name the commit $commit"
saw "the source archive unpacks to $name/ with the $(wc -l <<<"$expected_source") files of the commit ${commit:0:12}, byte for byte and mode for mode, owner 0/0"
