#!/usr/bin/env bash
# The Debian packages, amd64 and arm64: each holds exactly the VST3 bundle under /usr/lib/vst3
# (with its architecture's module), the LV2 bundle under /usr/lib/lv2 (the build's files), the
# factory presets under /usr/share/vst3/presets (the build's) and the documentation files, the
# fields of its version and architecture, no lintian errors or warnings; the amd64 one, installed
# with dpkg, passes the module tests against the installed VST3 bundle and the LV2 tests (through
# lilv) and lv2_validate against the installed LV2 bundle, Debian's LV2 hosts (lv2file, lv2apply,
# jalv, Ardour, Audacity) render and load the installed bundles as in the JUCE lanes, and removing
# the package removes everything it installed (tests/systems/ installs both with apt, on the
# systems themselves).
#   deb.sh DIST LINUX_BUILD
#
# The package is installed into a throw-away root (dpkg --root, through fakeroot when not root,
# with dependencies not checked), unless GLAZEWHEEL_DEB_TEST_ROOT=system asks for this machine
# itself: then, as root and with no glazewheel package installed already, it is installed for
# real, and removed again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dist=$(realpath "${1:?usage: $0 DIST LINUX_BUILD}")
linux_build=$(realpath "${2:?usage: $0 DIST LINUX_BUILD}")
module_tests_program=$linux_build/tests/module_tests
lv2_tests_program=$linux_build/tests/lv2/lv2_tests
build_lv2=$linux_build/plugin/Glazewheel_artefacts/Release/LV2/Glazewheel.lv2
build_presets=$linux_build/factory-presets
for program in "$module_tests_program" "$lv2_tests_program"; do
    [ -x "$program" ] || fail "no $program: build the Linux lane first"
done
[ -n "$(ls -A "$build_presets" 2>/dev/null)" ] && [ -f "$build_lv2/manifest.ttl" ] \
    || fail "no factory presets in $build_presets or no LV2 bundle in $build_lv2: build the Linux lane first"
case ${GLAZEWHEEL_DEB_TEST_ROOT:-throwaway} in
    throwaway) ;;
    system)
        [ "$(id -u)" -eq 0 ] || fail "GLAZEWHEEL_DEB_TEST_ROOT=system installs into this machine, which needs root"
        ! dpkg-query -W -f='${Status}' glazewheel 2>/dev/null | grep -q 'ok installed' \
            || fail "GLAZEWHEEL_DEB_TEST_ROOT=system: a glazewheel package is installed already, which this test would replace"
        ;;
    *) fail "GLAZEWHEEL_DEB_TEST_ROOT is '$GLAZEWHEEL_DEB_TEST_ROOT': throwaway (the default) or system" ;;
esac

scratch=$(mktemp -d)
installed_here=no
cleanup() {
    if [ $installed_here = yes ]; then
        dpkg -r glazewheel >/dev/null 2>&1 || echo "deb.sh: could not remove the glazewheel package" >&2
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

bundle=usr/lib/vst3/Glazewheel.vst3
lv2=usr/lib/lv2/Glazewheel.lv2
presets=usr/share/vst3/presets/Quillfen/Glazewheel
declare -A deb_arch=([x86_64]=amd64 [aarch64]=arm64)
# The amd64 package last: it is the one installed below.
for arch in aarch64 x86_64; do
deb=$dist/glazewheel_${version}_${deb_arch[$arch]}.deb
echo "=== Debian package $(basename "$deb")"
expected=$(
    LC_ALL=C sort <<EOF
./
./usr/
./usr/lib/
./usr/lib/lv2/
./$lv2/
./usr/lib/vst3/
./$bundle/
./$bundle/Contents/
./$bundle/Contents/$arch-linux/
./$bundle/Contents/$arch-linux/Glazewheel.so
./usr/share/
./usr/share/doc/
./usr/share/doc/glazewheel/
./usr/share/doc/glazewheel/changelog.gz
./usr/share/doc/glazewheel/copyright
./usr/share/vst3/
./usr/share/vst3/presets/
./usr/share/vst3/presets/Quillfen/
./$presets/
$(tree_of "$build_lv2" | sed "s,^,./$lv2/,")
$(tree_of "$build_presets" | sed "s,^,./$presets/,")
EOF
)
# The names as dpkg-deb lists them: everything after the date and time (a name may hold spaces).
listing=$(dpkg-deb -c "$deb")
names=$(sed -E 's/^([^ ]+ +){5}//' <<<"$listing" | LC_ALL=C sort)
[ "$names" = "$expected" ] || fail "the package holds other files than it should: $(diff <(echo "$expected") - <<<"$names" | grep '^[<>]' | tr '\n' ';')"
[ -z "$(awk '$2 != "root/root"' <<<"$listing")" ] || fail "the package has files not owned by root"
saw "contents: the VST3 bundle under /usr/lib/vst3, the LV2 bundle's $(tree_of "$build_lv2" | paste -s -d ' ') under /usr/lib/lv2, the $(tree_of "$build_presets" | wc -l) factory presets under /$presets, and /usr/share/doc/glazewheel/{changelog.gz,copyright}, all root's"

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package) $(field Version) $(field Architecture)" = "glazewheel $version ${deb_arch[$arch]}" ] \
    || fail "the package is $(field Package) $(field Version) $(field Architecture)"
grep -q 'libc6 (>= ' <<<"$(field Depends)" || fail "the package's Depends ($(field Depends)) lacks the C library"
saw "glazewheel $version ${deb_arch[$arch]}, Depends: $(field Depends)"

rm -rf "$scratch/contents" "$scratch/Glazewheel.vst3" "$scratch/Glazewheel.lv2"
dpkg-deb -x "$deb" "$scratch/contents"
cmp -s "$scratch/contents/usr/share/doc/glazewheel/copyright" "$top/packaging/debian/copyright" \
    || fail "the package's copyright is not packaging/debian/copyright"
cmp -s <(gzip -dc "$scratch/contents/usr/share/doc/glazewheel/changelog.gz") "$top/packaging/debian/changelog" \
    || fail "the package's changelog is not packaging/debian/changelog"
tar -xzf "$dist/$name-linux-$arch.tar.gz" -C "$scratch" "Glazewheel.vst3/Contents/$arch-linux/Glazewheel.so" Glazewheel.lv2
cmp -s "$scratch/contents/$bundle/Contents/$arch-linux/Glazewheel.so" "$scratch/Glazewheel.vst3/Contents/$arch-linux/Glazewheel.so" \
    || fail "the package's VST3 module differs from the Linux archive's"
for file in "$scratch/contents/$lv2"/*; do
    cmp -s "$file" "$scratch/Glazewheel.lv2/${file##*/}" || fail "the package's Glazewheel.lv2/${file##*/} differs from the Linux archive's"
done
for file in "$build_presets"/*; do
    cmp -s "$file" "$scratch/contents/$presets/${file##*/}" || fail "the package's ${file##*/} is not the factory preset"
done
saw "the copyright and changelog are the repository's; the modules and the LV2 data are the Linux archive's, the presets the build's, byte for byte"

# lintian refuses to say much as root unless asked; its complaint about that goes to stderr.
lintian_report=$(lintian --pedantic --display-info --fail-on none "$deb" 2>/dev/null)
complaints=$(grep -E '^[EW]: ' <<<"$lintian_report" || true)
[ -z "$complaints" ] || fail "lintian: $complaints"
saw "lintian: no errors or warnings$(grep -E '^[IPX]: ' <<<"$lintian_report" | sed 's/^/; /' | tr -d '\n')"
done

# --- Installed, used and removed.

if [ "${GLAZEWHEEL_DEB_TEST_ROOT:-}" = system ]; then
    root=
    dpkg_command=(dpkg)
    installed_here=yes
    where="this machine"
else
    root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    dpkg_command=(dpkg "--root=$root" --force-depends --log=/dev/null)
    if [ "$(id -u)" -ne 0 ]; then
        dpkg_command=(fakeroot "${dpkg_command[@]}" --force-not-root)
    fi
    where="a throw-away root"
fi

# The folders that hosts share, and whether each was there before the package.
declare -A existed
for folder in usr/lib/vst3 usr/lib/lv2 usr/share/vst3; do
    existed[$folder]=no
    [ ! -d "$root/$folder" ] || existed[$folder]=yes
done

quietly "${dpkg_command[@]}" -i "$deb" || fail "dpkg -i failed in $where"
status=$("${dpkg_command[@]}" -s glazewheel | sed -n 's/^Status: //p')
[ "$status" = "install ok installed" ] || fail "after dpkg -i the package's status is '$status'"
listed=$("${dpkg_command[@]}" -L glazewheel | LC_ALL=C sort)
[ "$listed" = "$(sed -e 's,^\./,/,' -e 's,/$,,' -e 's,^$,/.,' <<<"$expected" | LC_ALL=C sort)" ] \
    || fail "dpkg -L lists $(tr '\n' ' ' <<<"$listed")"
saw "installed into $where with dpkg -i: status '$status', dpkg -L lists exactly the package's files"

module_tests "$module_tests_program" "$root/$bundle/Contents/x86_64-linux/Glazewheel.so" \
    || fail "the module tests fail against the installed $root/$bundle"
saw "the module tests pass against the installed $root/$bundle"
module_tests "$lv2_tests_program" "$root/$lv2" "$root/$bundle/Contents/x86_64-linux/Glazewheel.so" "$root/$presets" \
    || fail "the LV2 tests fail against the installed $root/$lv2"
quietly "$top/tests/lv2/validate.sh" "$root/$lv2" || fail "lv2_validate finds problems in the installed $root/$lv2"
saw "the LV2 tests (the bundle through lilv, beside the installed VST3 module and factory presets) and lv2_validate pass against the installed $root/$lv2"

# Debian's LV2 hosts with the installed bundles, as in the JUCE lanes: lv2file through each factory
# preset, lv2file and lv2apply setting the controls, jalv's console, Audacity and Ardour.
render=$linux_build/tools/glazewheel-render_artefacts/Release/glazewheel-render
[ -x "$render" ] || fail "no $render: build the Linux lane first"
for tool in lv2file lv2apply jalv jackd jack_wait ardour7-lua audacity; do
    command -v "$tool" >/dev/null || fail "no $tool, which scripts/setup.sh installs"
done
host_tool() { command -v "$1"; }
lv2file=$(host_tool lv2file)
quietly "$top/tests/run-with-display.sh" "$top/tests/lv2/lv2file-presets.sh" "$lv2file" "$root/$lv2" "$render" "$root/$bundle" \
    || fail "lv2file's renders through the installed $root/$lv2's presets are not the renderer's"
quietly "$top/tests/run-with-display.sh" "$top/tests/lv2/command-line-controls.sh" "$lv2file" "$(host_tool lv2apply)" \
    "$root/$lv2" "$render" "$root/$bundle" || fail "lv2file's and lv2apply's renders with the installed $root/$lv2's controls are not the renderer's"
quietly "$top/tests/run-with-display.sh" "$top/tests/lv2/jalv-console.sh" "$(host_tool jalv)" "$(host_tool jackd)" \
    "$(host_tool jack_wait)" "$root/$lv2" "$render" || fail "jalv's console does not set the installed $root/$lv2's controls"
quietly "$top/tests/run-with-display.sh" "$top/tests/ardour/load-presets.sh" "$(host_tool ardour7-lua)" "$root/$bundle" "$root/$lv2" \
    "$render" "$root/$presets" || fail "Ardour does not load the installed bundles' presets"
audacity_status=0
quietly "$top/tests/audacity/apply-effect.sh" "$(host_tool audacity)" "$root/$lv2" "$render" "$root/$bundle" \
    "$linux_build/skipped/audacity_effect_installed.txt" || audacity_status=$?
case $audacity_status in
    0) saw "Debian's hosts with the installed bundles: lv2file (presets and controls), lv2apply, jalv's console, Ardour and Audacity" ;;
    77) saw "Debian's hosts with the installed bundles: lv2file (presets and controls), lv2apply, jalv's console and Ardour (Audacity's test needs root)" ;;
    *) fail "Audacity's renders with the installed $root/$lv2 are not the renderer's" ;;
esac

quietly "${dpkg_command[@]}" -r glazewheel || fail "dpkg -r failed"
installed_here=no
status=$("${dpkg_command[@]}" -s glazewheel 2>/dev/null | sed -n 's/^Status: //p' || true)
[ -z "$status" ] || [ "$status" = "deinstall ok not-installed" ] || fail "after dpkg -r the package's status is '$status'"
for path in "$bundle" "$lv2" "$presets" usr/share/doc/glazewheel; do
    [ ! -e "$root/$path" ] || fail "dpkg -r left $root/$path"
done
kept=
for folder in usr/lib/vst3 usr/lib/lv2 usr/share/vst3; do
    if [ "${existed[$folder]}" = no ] && [ -e "$root/$folder" ]; then
        fail "dpkg -r left /$folder, which the package made"
    fi
    [ "${existed[$folder]}" = no ] || kept+=" /$folder"
done
saw "removed with dpkg -r: no bundles, no presets, no documentation folder; /usr/lib/vst3, /usr/lib/lv2 and /usr/share/vst3 gone but for those there before:${kept:- none}"
