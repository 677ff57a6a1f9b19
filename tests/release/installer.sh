#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh private 64-bit prefix, judged by what it does (a
# 32-bit installer under a 64-bit Wine does nothing and still exits 0):
#   - the installer and the uninstaller it writes carry Glazewheel's icon, the icon tool's;
#   - a silent install puts exactly the zip's bundle into C:\Program Files\Common Files\VST3, the
#     zip's factory presets into C:\ProgramData\VST3 Presets\Quillfen\Glazewheel and the
#     uninstaller into C:\Program Files\Quillfen\Glazewheel, and adds exactly one registry key,
#     the uninstall entry, in the 64-bit view, whose DisplayIcon is the uninstaller;
#   - the same version again with /NOPRESETS (which removes the earlier presets), then a newer
#     version, install over it with the same effect (without the presets for /NOPRESETS);
#   - the entry's quiet uninstall command takes the prefix back to what it was before, file for
#     file and key for key, and leaves another plug-in in the VST3 folder, another vendor's
#     presets and a user's own Glazewheel presets (in that user's %APPDATA%) alone;
#   - the module tests pass against the installed module, and its fixed render is the Linux
#     module's (LINUX_BUILD/tests/fixed-render.f32, which the Linux build's module tests write).
#   installer.sh DIST WINDOWS_BUILD LINUX_BUILD
#
# The newer version's installer is built here from the zip's bundle and presets with the version
# number raised: the module inside it is the same (its own version resource still says VERSION).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
usage="usage: $0 DIST WINDOWS_BUILD LINUX_BUILD"
dist=$(realpath "${1:?$usage}")
module_tests_program=$(realpath "${2:?$usage}")/tests/module_tests.exe
linux_build=$(realpath "${3:?$usage}")
reference=$linux_build/tests/fixed-render.f32
icon_tool=$linux_build/packaging/glazewheel-make-icon
installer=$dist/$name-windows-x64-setup.exe

echo "=== Windows installer $(basename "$installer") under Wine"
[ -f "$module_tests_program" ] || fail "no $module_tests_program: build the Windows lane first"
[ -s "$reference" ] || fail "no fixed render $reference to compare the installed module's with: run the Linux build's module tests first"
[ -x "$icon_tool" ] || fail "no $icon_tool: build the Linux lane first"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The test's own prefix, which the Wine runner makes on first use.
export GLAZEWHEEL_WINEPREFIX=$scratch/wine
drive_c=$GLAZEWHEEL_WINEPREFIX/drive_c
vst3_folder="$drive_c/Program Files/Common Files/VST3"
installed_bundle="$vst3_folder/Glazewheel.vst3"
presets_root="$drive_c/ProgramData/VST3 Presets"
installed_presets="$presets_root/Quillfen/Glazewheel"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glazewheel'
uninstaller='C:\Program Files\Quillfen\Glazewheel\Uninstall Glazewheel.exe'

# A Windows program, run to its end by the Wine runner: it waits for Wine's server to exit, which
# it does once the program and everything it started (the uninstaller's copy of itself) have, and
# has then written the registry to disk.
run() {
    "$top/windows/run-under-wine.sh" "$@"
}

# The prefix as a list: every file and folder of drive C: except the users' temporary folders, and
# every registry key with all its parents (as written to disk when Wine's server exits).
snapshot() {
    (cd "$drive_c" && find . -mindepth 1 -path './users/*/Temp' -prune -o -printf '%y %P\n')
    for hive in system user; do
        sed -n 's/^\[\(.*\)\] [0-9]*$/\1/p' "$GLAZEWHEEL_WINEPREFIX/$hive.reg" \
            | awk -v hive="$hive" '{ n = split ($0, parts, /\\\\/); key = hive; for (i = 1; i <= n; ++i) { key = key "\\" parts[i]; print "key " key } }'
    done
}

# How many of ICON's images FILE holds byte for byte, as makensis puts an icon's images into the
# installer's and the uninstaller's resources.
icon_images_in() {
    perl -e 'open (my $i, "<:raw", $ARGV[0]) or die; open (my $f, "<:raw", $ARGV[1]) or die; local $/;
             my ($icon, $file) = (scalar <$i>, scalar <$f>); my ($found, $count) = (0, unpack ("x4v", $icon));
             for my $n (0 .. $count - 1) { my ($size, $offset) = unpack ("x8VV", substr ($icon, 6 + 16 * $n, 16));
                                          $found++ if index ($file, substr ($icon, $offset, $size)) >= 0 }
             print "$found of $count\n"' "$1" "$2"
}

temp_files() {
    (cd "$drive_c/users" && find . -mindepth 2 -path './*/Temp/*' -printf '%P\n') | LC_ALL=C sort
}

# The uninstall entry's values as Name=Value lines, in the registry view given (64 or 32).
entry() {
    local output
    output=$(run reg query "$uninstall_key" "/reg:$1" 2>/dev/null) || return 1
    tr -d '\r' <<<"$output" | sed -n 's/^    \([^ ]*\)    REG_[A-Z_]*    \(.*\)$/\1=\2/p'
}

value_of() {
    sed -n "s/^$1=//p" <<<"$2"
}

sorted() {
    LC_ALL=C sort -u
}

quietly run wineboot --init || fail "Wine could not make a prefix in $GLAZEWHEEL_WINEPREFIX"
! entry 64 >/dev/null || fail "a fresh prefix already has $uninstall_key"
[ ! -e "$vst3_folder" ] || fail "a fresh prefix already has a VST3 folder"
# Wine drops a key that its first start made as soon as a program has run; the baseline is after that.
baseline=$(snapshot | sorted)
saw "a fresh 64-bit prefix ($(grep -c '^key ' <<<"$baseline") registry keys), no VST3 folder, no uninstall entry"

# What an install adds: the zip's bundle, the uninstaller with its folders, the uninstall entry;
# and, unless told otherwise, the zip's presets with their folders.
mkdir "$scratch/zip"
unzip -q "$dist/$name-windows-x64.zip" -d "$scratch/zip"
zip_presets="$scratch/zip/VST3 Presets/Quillfen/Glazewheel"
[ -n "$(ls -A "$zip_presets" 2>/dev/null)" ] || fail "the zip has no presets in VST3 Presets/Quillfen/Glazewheel to compare the installed ones with"
ours=$(
    echo "d Program Files/Common Files/VST3"
    echo "d Program Files/Common Files/VST3/Glazewheel.vst3"
    (cd "$scratch/zip/Glazewheel.vst3" && find . -mindepth 1 -printf '%y Program Files/Common Files/VST3/Glazewheel.vst3/%P\n')
    echo "d Program Files/Quillfen"
    echo "d Program Files/Quillfen/Glazewheel"
    echo "f Program Files/Quillfen/Glazewheel/Uninstall Glazewheel.exe"
    echo "key system\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glazewheel"
)
our_presets=$(
    echo "d ProgramData/VST3 Presets"
    echo "d ProgramData/VST3 Presets/Quillfen"
    echo "d ProgramData/VST3 Presets/Quillfen/Glazewheel"
    (cd "$zip_presets" && find . -mindepth 1 -printf '%y ProgramData/VST3 Presets/Quillfen/Glazewheel/%P\n')
)

# Installs silently (with the options given after the expected version, such as /NOPRESETS) and
# checks the effects against the state before: BEFORE ∪ ours, with the presets unless /NOPRESETS.
install_and_check() {
    local program=$1 expected_version=$2 before=$3
    shift 3
    quietly run "$program" /S "$@" || fail "$(basename "$program") /S $* failed"

    diff -r "$scratch/zip/Glazewheel.vst3" "$installed_bundle" >/dev/null \
        || fail "the installed bundle is not the zip's bundle"
    local now added=$ours
    if [ "$*" != /NOPRESETS ]; then
        diff -r "$zip_presets" "$installed_presets" >/dev/null || fail "the installed presets are not the zip's"
        added=$(printf '%s\n%s\n' "$ours" "$our_presets")
    fi
    now=$(snapshot | sorted)
    [ "$now" = "$(printf '%s\n%s\n' "$before" "$added" | sorted)" ] \
        || fail "the install changed more or less than its files and key: $(diff <(printf '%s\n%s\n' "$before" "$added" | sorted) - <<<"$now" | grep '^[<>]' | head -20 | tr '\n' ';')"

    values=$(entry 64) || fail "no uninstall entry in the 64-bit registry view"
    ! entry 32 >/dev/null || fail "an uninstall entry in the 32-bit registry view (WOW6432Node)"
    local expected_values
    expected_values=$(sorted <<EOF
DisplayName=Glazewheel
Publisher=Quillfen
DisplayVersion=$expected_version
DisplayIcon=$uninstaller
UninstallString="$uninstaller"
QuietUninstallString="$uninstaller" /S
EOF
)
    [ "$(grep -E '^(DisplayName|Publisher|DisplayVersion|DisplayIcon|UninstallString|QuietUninstallString)=' <<<"$values" | sorted)" = "$expected_values" ] \
        || fail "the uninstall entry reads: $(tr '\n' ';' <<<"$values")"
}

# Runs the entry's quiet uninstall command and checks that the prefix is as it was before.
uninstall_and_check() {
    local before=$1 quiet
    quiet=$(value_of QuietUninstallString "$values")
    [[ $quiet =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "QuietUninstallString '$quiet' is not a quoted program with arguments"
    local program=${BASH_REMATCH[1]} arguments=${BASH_REMATCH[2]}
    # shellcheck disable=SC2086 # the arguments are split as Windows would split them
    quietly run "$program" $arguments || fail "the quiet uninstall command failed"

    local now
    now=$(snapshot | sorted)
    [ "$now" = "$before" ] \
        || fail "uninstalling left the prefix changed: $(diff <(echo "$before") - <<<"$now" | grep '^[<>]' | head -20 | tr '\n' ';')"
    ! entry 64 >/dev/null || fail "the uninstall entry is still there after uninstalling"
}

# The icon: every image of the icon tool's icon is in the installer, and later in the uninstaller.
"$icon_tool" "$scratch/Glazewheel.ico" || fail "the icon tool failed"
images=$(icon_images_in "$scratch/Glazewheel.ico" "$installer")
[ "$images" = "4 of 4" ] || fail "the installer holds $images images of Glazewheel's icon"
saw "the installer carries Glazewheel's icon: all $images of its images, byte for byte"

temp_before=$(temp_files)
install_and_check "$installer" "$version" "$baseline"
saw "silent install: exactly the zip's bundle in C:\\Program Files\\Common Files\\VST3, its $(grep -c '^f ' <<<"$our_presets") presets in C:\\ProgramData\\VST3 Presets\\Quillfen\\Glazewheel, the uninstaller, and one new key; nothing in Program Files (x86) or WOW6432Node"
saw "uninstall entry: DisplayName '$(value_of DisplayName "$values")', Publisher '$(value_of Publisher "$values")', DisplayVersion '$(value_of DisplayVersion "$values")', DisplayIcon '$(value_of DisplayIcon "$values")', QuietUninstallString '$(value_of QuietUninstallString "$values")'"
images=$(icon_images_in "$scratch/Glazewheel.ico" "$drive_c/Program Files/Quillfen/Glazewheel/Uninstall Glazewheel.exe")
[ "$images" = "4 of 4" ] || fail "the uninstaller, the entry's DisplayIcon, holds $images images of Glazewheel's icon"
saw "the uninstaller (the DisplayIcon) carries Glazewheel's icon: all $images images"

install_and_check "$installer" "$version" "$baseline" /NOPRESETS
[ ! -e "$presets_root" ] || fail "/NOPRESETS left $presets_root"
saw "the same version installed again over it with /NOPRESETS: the same files and key without the presets, whose folders went (the installer had made them)"

newer=${version%.*}.$(( ${version##*.} + 1 ))
quietly "$top/packaging/windows/make-installer.sh" "$newer" "$scratch/zip/Glazewheel.vst3" "$zip_presets" "$scratch/Glazewheel.ico" \
    "$top/LICENSE" "$scratch/Glazewheel-$newer-windows-x64-setup.exe" || fail "could not build the $newer test installer"
install_and_check "$scratch/Glazewheel-$newer-windows-x64-setup.exe" "$newer" "$baseline"
saw "version $newer installed over $version: the same files, the presets back, one key, DisplayVersion $newer"

uninstall_and_check "$baseline"
saw "the quiet uninstall command: every file, folder and key of ours gone, the presets and the VST3 and VST3 Presets folders too (the installer made them); the prefix is as before"
left=$(comm -13 <(echo "$temp_before") <(temp_files))
if [ -n "$left" ] && grep -qvE '^[^/]+/Temp/~nsu[0-9]+\.tmp(/Un\.exe)?$' <<<"$left"; then
    fail "uninstalling left temporary files: $left"
fi
quietly run wineboot --restart || fail "Wine could not restart"
after_restart=$(comm -13 <(echo "$temp_before") <(temp_files))
saw "left in the Temp folder by NSIS's uninstaller, which runs from a copy there: $(tr '\n' ' ' <<<"${left:-nothing}"); after a restart: $(tr '\n' ' ' <<<"${after_restart:-nothing}")"

# Another plug-in in the VST3 folder, another vendor's presets beside the presets folder, and a
# user's own Glazewheel presets where hosts save them, in that user's %APPDATA%: installing and
# uninstalling leave them, and their folders, alone.
# Wine makes each user's profile in C:\users\<name>, %APPDATA% in it; a fresh prefix has it.
appdata=$drive_c/users/$(id -un)/AppData/Roaming
[ -d "$appdata" ] || fail "the prefix has no $appdata, the user's %APPDATA%"
mkdir -p "$vst3_folder/Other.vst3/Contents/x86_64-win" "$presets_root/Other Vendor/Other" "$appdata/VST3 Presets/Quillfen/Glazewheel"
echo "not ours" > "$vst3_folder/Other.vst3/Contents/x86_64-win/Other.vst3"
echo "not ours" > "$presets_root/Other Vendor/Other/Theirs.vstpreset"
echo "the user's" > "$appdata/VST3 Presets/Quillfen/Glazewheel/Mine.vstpreset"
with_other=$(snapshot | sorted)
install_and_check "$installer" "$version" "$with_other"
[ "$(value_of MadeVst3Folder "$values") $(value_of MadePresetsFolder "$values")" = "0x0 0x0" ] \
    || fail "the installer claims to have made the VST3 folder or the VST3 Presets folder that was there"
uninstall_and_check "$with_other"
[ "$(cat "$vst3_folder/Other.vst3/Contents/x86_64-win/Other.vst3" "$presets_root/Other Vendor/Other/Theirs.vstpreset" \
         "$appdata/VST3 Presets/Quillfen/Glazewheel/Mine.vstpreset")" = $'not ours\nnot ours\nthe user\'s' ] \
    || fail "another plug-in's, another vendor's or the user's file changed"
saw "with another plug-in in the VST3 folder, another vendor's presets in C:\\ProgramData\\VST3 Presets and a user's own Glazewheel preset in ${appdata#"$drive_c/"}: install and uninstall leave them and their folders as they were"

# Last, as the tests' own runs leave traces of their own in the prefix: the installed module
# passes the module tests and renders what the Linux module renders.
install_and_check "$installer" "$version" "$with_other"
module_tests "$top/windows/run-under-wine.sh" "$module_tests_program" \
    'C:\Program Files\Common Files\VST3\Glazewheel.vst3\Contents\x86_64-win\Glazewheel.vst3' \
    "--compare-reference=$reference" \
    || fail "the module tests fail against the installed module"
saw "the module tests pass against C:\\Program Files\\Common Files\\VST3\\Glazewheel.vst3, its fixed render compared with the Linux module's"
