#!/usr/bin/env bash
# The release folder holds exactly the artefacts, SHA256SUMS verifies them, the Linux archive and
# the Windows zip unpack to exactly the folders that their users put in place: the VST3 bundle in
# its layout with the licence and the notices each platform's build asks for, the factory presets
# (LINUX_BUILD's factory-presets/, byte for byte), and in the Linux archive the LV2 bundle (the
# build's, its module stripped, with the licence and notices beside its data); the README's two
# commands install the Linux archive into ~/.vst3 and ~/.lv2, where lilv finds the plug-in and
# ignores the licence files; the site zip holds the product page's folder with a sound and a
# spectrogram for each factory preset (the page test, tests/site/, loads it in a browser); and the
# source archive is the commit.
#   archives.sh DIST LINUX_BUILD
set -euo pipefail
source "$(dirname "$0")/lib.sh"
usage="usage: $0 DIST LINUX_BUILD"
dist=$(realpath "${1:?$usage}")
linux_build=$(realpath "${2:?$usage}")
build_lv2=$linux_build/plugin/Glazewheel_artefacts/Release/LV2/Glazewheel.lv2
build_presets=$linux_build/factory-presets

echo "=== release archives in $dist"
expected=$(LC_ALL=C sort <<EOF
$name-linux-aarch64.tar.gz
$name-linux-x86_64.tar.gz
$name-site.zip
$name-source.tar.gz
$name-windows-x64-setup.exe
$name-windows-x64.zip
SHA256SUMS
glazewheel_${version}_amd64.deb
glazewheel_${version}_arm64.deb
EOF
)
[ "$(tree_of "$dist")" = "$expected" ] || fail "$dist holds $(tree_of "$dist" | tr '\n' ' '), not the nine files of a release"
saw "the nine files: $(tr '\n' ' ' <<<"$expected")"

[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort)" = "$(grep -vx SHA256SUMS <<<"$expected")" ] \
    || fail "SHA256SUMS does not list exactly the eight artefacts"
(cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
saw "SHA256SUMS lists the eight artefacts and verifies"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

[ -n "$(ls -A "$build_presets" 2>/dev/null)" ] || fail "no factory presets in $build_presets to compare the archives' with"
[ -f "$build_lv2/manifest.ttl" ] || fail "no LV2 bundle in $build_lv2 to compare the Linux archive's with"

# The top-level entries of an unpacked archive, on one line.
entries() {
    ls -A "$1" | LC_ALL=C sort | paste -s -d '|'
}

# The repository's licence, and notices that are ours followed by the licence texts.
check_licence_files() {
    local what=$1 folder=$2
    cmp -s "$folder/LICENSE.txt" "$top/LICENSE" || fail "$what's LICENSE.txt is not the repository's LICENSE"
    cmp -s <(head -c "$(stat -c %s "$top/THIRD-PARTY-NOTICES.txt")" "$folder/THIRD-PARTY-NOTICES.txt") "$top/THIRD-PARTY-NOTICES.txt" \
        || fail "$what's notices do not start with THIRD-PARTY-NOTICES.txt"
    grep -q "Steinberg VST3 License" "$folder/THIRD-PARTY-NOTICES.txt" \
        && grep -q "Redistributions in binary form must reproduce" "$folder/THIRD-PARTY-NOTICES.txt" \
        || fail "$what's notices lack the VST3 SDK's licence texts"
}

check_vst3_bundle() {
    local archive=$1 folder=$2 module=$3
    shift 3
    [ "$(tree_of "$folder/Glazewheel.vst3")" = "$(bundle_layout "$module" "$@")" ] \
        || fail "$archive's bundle is laid out as $(tree_of "$folder/Glazewheel.vst3" | tr '\n' ' ')"
    check_licence_files "$archive's Glazewheel.vst3" "$folder/Glazewheel.vst3/Contents/Resources"
    saw "$archive: Glazewheel.vst3 with $(tree_of "$folder/Glazewheel.vst3" | grep -vc '/$') files in the bundle layout, LICENSE and notices"
}

# FOLDER/PATH/Quillfen/Glazewheel holds exactly the factory presets, byte for byte.
check_presets_copy() {
    local archive=$1 folder=$2 file
    local expected
    expected=$(printf 'Quillfen/\nQuillfen/Glazewheel/\n'; tree_of "$build_presets" | sed 's,^,Quillfen/Glazewheel/,')
    [ "$(tree_of "$folder")" = "$(LC_ALL=C sort <<<"$expected")" ] \
        || fail "$archive's presets folder holds $(tree_of "$folder" | tr '\n' ' ')"
    for file in "$build_presets"/*; do
        cmp -s "$file" "$folder/Quillfen/Glazewheel/${file##*/}" || fail "$archive's ${file##*/} is not the factory preset"
    done
    saw "$archive: the $(tree_of "$build_presets" | wc -l) factory presets in ${folder##*/}/Quillfen/Glazewheel/, byte for byte: $(tree_of "$build_presets" | paste -s -d ',' | sed 's/,/, /g')"
}

mkdir "$scratch/windows" "$scratch/source" "$scratch/site"
# Each Linux archive: the one VST3 bundle with both architectures' modules, that architecture's
# LV2 bundle, and the presets.
declare -A machine=([x86_64]="Advanced Micro Devices X86-64" [aarch64]=AArch64)
for arch in x86_64 aarch64; do
    linux_archive=$name-linux-$arch.tar.gz
    linux=$scratch/linux-$arch
    mkdir "$linux"
    tar -xzf "$dist/$linux_archive" -C "$linux"
    [ "$(entries "$linux")" = "Glazewheel.lv2|Glazewheel.vst3|presets" ] \
        || fail "$linux_archive unpacks to $(entries "$linux"), not Glazewheel.lv2, Glazewheel.vst3 and presets"
    check_vst3_bundle "$linux_archive" "$linux" Glazewheel.so aarch64-linux x86_64-linux
    check_presets_copy "$linux_archive" "$linux/presets"
    [ -z "$(tar -tvzf "$dist/$linux_archive" | awk '$2 != "0/0"')" ] || fail "the Linux archive has files not owned by 0/0"

    # The LV2 bundle: the build's files, the licence and the notices (the VST3 bundle's), and
    # nothing else; its data as the build wrote it (every architecture's build writes the same).
    lv2=$linux/Glazewheel.lv2
    [ "$(tree_of "$lv2")" = "$( (tree_of "$build_lv2"; printf 'LICENSE.txt\nTHIRD-PARTY-NOTICES.txt\n') | LC_ALL=C sort)" ] \
        || fail "$linux_archive's Glazewheel.lv2 holds $(tree_of "$lv2" | tr '\n' ' '), not the build's files and the licence files"
    for file in "$build_lv2"/*; do
        [ "${file##*/}" = Glazewheel.so ] || cmp -s "$file" "$lv2/${file##*/}" || fail "$linux_archive's Glazewheel.lv2/${file##*/} is not the build's"
    done
    check_licence_files "$linux_archive's Glazewheel.lv2" "$lv2"
    grep -q "Copyright 2006-2012 Steve Harris, David Robillard" "$lv2/THIRD-PARTY-NOTICES.txt" \
        || fail "the Linux notices lack the LV2 headers' licence"
    grep -q "Compiled with these Debian 11 packages" "$lv2/THIRD-PARTY-NOTICES.txt" \
        || fail "the Linux notices do not name the Debian 11 compilers"
    cmp -s "$lv2/THIRD-PARTY-NOTICES.txt" "$linux/Glazewheel.vst3/Contents/Resources/THIRD-PARTY-NOTICES.txt" \
        || fail "the LV2 and VST3 bundles' notices differ"
    saw "$linux_archive: Glazewheel.lv2 with the build's $(tree_of "$build_lv2" | paste -s -d ' '), its data byte for byte, and LICENSE.txt and THIRD-PARTY-NOTICES.txt (with the LV2 headers' licence)"

    # Each tool's output is taken first, so that a tool that fails fails the test rather than
    # passing for a module without the sections looked for.
    for linux_module in "$linux/Glazewheel.vst3/Contents/x86_64-linux/Glazewheel.so" \
                        "$linux/Glazewheel.vst3/Contents/aarch64-linux/Glazewheel.so" "$lv2/Glazewheel.so"; do
        case $linux_module in
            */x86_64-linux/*)  expected_machine=${machine[x86_64]} ;;
            */aarch64-linux/*) expected_machine=${machine[aarch64]} ;;
            *)                 expected_machine=${machine[$arch]} ;;
        esac
        header=$(readelf -h "$linux_module") || fail "readelf cannot read the header of $linux_module"
        grep -q 'Type: *DYN' <<<"$header" && grep -q "Machine: *$expected_machine\$" <<<"$header" \
            || fail "$linux_module is not a shared library for $expected_machine"
        sections=$(readelf -S "$linux_module") || fail "readelf cannot list the sections of $linux_module"
        ! grep -qE ' \.(symtab|debug_)' <<<"$sections" || fail "$linux_module is not stripped"
    done
    saw "$linux_archive: stripped modules, x86-64 and AArch64 in the VST3 bundle, $arch in the LV2 bundle, owner 0/0"
done
diff -r "$scratch/linux-x86_64/Glazewheel.vst3" "$scratch/linux-aarch64/Glazewheel.vst3" >/dev/null \
    || fail "the two Linux archives hold different VST3 bundles"
saw "both Linux archives hold the same VST3 bundle"
lv2=$scratch/linux-x86_64/Glazewheel.lv2

# The README's commands for the Linux archive, as they stand there, run in the release folder.
mapfile -t commands < <(sed -n 's/^    \(mkdir -p ~\/\.\(vst3\|lv2\) && tar -xzf Glazewheel-<version>-linux-x86_64\.tar\.gz .*\)$/\1/p' "$top/README.md")
[ ${#commands[@]} -eq 2 ] || fail "the README has ${#commands[@]} commands that unpack the Linux archive into ~/.vst3 or ~/.lv2, not 2"
home=$scratch/home
for command in "${commands[@]}"; do
    (cd "$dist" && HOME=$home bash -euc "${command//<version>/$version}") || fail "the README's '$command' failed"
done
[ "$(entries "$home")" = ".lv2|.vst3" ] && [ "$(entries "$home/.vst3")" = "Glazewheel.vst3|presets" ] \
    && [ "$(entries "$home/.lv2")" = Glazewheel.lv2 ] \
    || fail "the README's commands made $(cd "$home" && find . -maxdepth 2 | LC_ALL=C sort | tr '\n' ' ')"
diff -r "$scratch/linux-x86_64/Glazewheel.vst3" "$home/.vst3/Glazewheel.vst3" >/dev/null && diff -r "$scratch/linux-x86_64/presets" "$home/.vst3/presets" >/dev/null \
    && diff -r "$lv2" "$home/.lv2/Glazewheel.lv2" >/dev/null || fail "the README's commands did not unpack the archive's folders whole"
saw "the README's commands: $(printf "'%s' " "${commands[@]}")put Glazewheel.vst3 and presets/Quillfen/Glazewheel into ~/.vst3, Glazewheel.lv2 into ~/.lv2"

# lilv, the library that Linux hosts load LV2 plug-ins with, finds the plug-in there and reads
# only its data and module, not the licence files.
uri=https://quillfen.invalid/plugins/glazewheel
listed=$(LV2_PATH=$home/.lv2 lv2ls) || fail "lv2ls failed on ~/.lv2"
[ "$listed" = "$uri" ] || fail "lv2ls lists '$(tr '\n' ' ' <<<"$listed")' in ~/.lv2, not $uri alone"
info=$(LV2_PATH=$home/.lv2 lv2info "$uri" 2>&1) || fail "lv2info cannot describe $uri: $(tail -n 3 <<<"$info")"
[ "$(sed -n 's/^\tBinary: *//p' <<<"$info")" = "file://$home/.lv2/Glazewheel.lv2/Glazewheel.so" ] \
    || fail "lv2info names another module: $(grep Binary: <<<"$info")"
read_files=$(grep -o "file://$home/\.lv2/Glazewheel\.lv2/[^ ]\{1,\}" <<<"$info" | sed 's,.*/,,' | grep . | LC_ALL=C sort -u)
[ -z "$(grep -vE '^(.*\.ttl|Glazewheel\.so)$' <<<"$read_files")" ] || fail "lilv reads $(tr '\n' ' ' <<<"$read_files") of the bundle"
saw "lv2ls in ~/.lv2: $listed; lv2info describes it, reading $(paste -s -d ' ' <<<"$read_files") and no licence file"
quietly "$top/tests/lv2/validate.sh" "$home/.lv2/Glazewheel.lv2" || fail "lv2_validate finds problems in the Linux archive's Glazewheel.lv2"
saw "lv2_validate: no errors or warnings in the Linux archive's Glazewheel.lv2"

windows_archive=$name-windows-x64.zip
unzip -q "$dist/$windows_archive" -d "$scratch/windows"
[ "$(entries "$scratch/windows")" = "Glazewheel.vst3|VST3 Presets" ] \
    || fail "$windows_archive unpacks to $(entries "$scratch/windows"), not Glazewheel.vst3 and VST3 Presets"
check_vst3_bundle "$windows_archive" "$scratch/windows" Glazewheel.vst3 x86_64-win
check_presets_copy "$windows_archive" "$scratch/windows/VST3 Presets"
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

# The product page: site/ with the page, its style, the editor's picture and the noise's
# spectrogram, the demo's five sounds, and a sound and a spectrogram for each factory preset.
site_archive=$name-site.zip
unzip -q "$dist/$site_archive" -d "$scratch/site"
[ "$(entries "$scratch/site")" = site ] || fail "$site_archive unpacks to $(entries "$scratch/site"), not site"
mapfile -t preset_names < <(cd "$build_presets" && ls -1 | sed 's/\.vstpreset$//')
expected_site=$(LC_ALL=C sort <<EOF
audio/
audio/groove-16s.mp3
audio/groove-flanged.mp3
audio/groove.mp3
audio/noise-flanged.mp3
audio/noise.mp3
audio/presets/
images/
images/editor.png
images/noise-flanged.png
images/presets/
index.html
style.css
$(printf 'audio/presets/%s.mp3\n' "${preset_names[@]}")
$(printf 'images/presets/%s.png\n' "${preset_names[@]}")
EOF
)
[ "$(tree_of "$scratch/site/site")" = "$expected_site" ] \
    || fail "$site_archive's site/ differs from the page's files: $(diff <(echo "$expected_site") <(tree_of "$scratch/site/site") | grep '^[<>]' | head -5 | tr '\n' ';')"
cmp -s "$scratch/site/site/images/editor.png" "$top/docs/editor.png" || fail "$site_archive's editor picture is not docs/editor.png"
cmp -s "$scratch/site/site/style.css" "$top/tools/site/style.css" || fail "$site_archive's style.css is not tools/site/style.css"
[ -z "$(zipinfo "$dist/$site_archive" | awk '$1 ~ /^-/ && $1 != "-rw-r--r--"')" ] || fail "$site_archive has files whose mode is not 0644"
saw "$site_archive: site/ with index.html, style.css, the editor's picture, the demo's 5 sounds and the noise's spectrogram, and a sound and a spectrogram for each of the ${#preset_names[@]} factory presets"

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
