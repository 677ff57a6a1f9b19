#!/usr/bin/env bash
# The release command: sets up, builds the Linux modules, the Linux tools and the Windows module
# in Release, packages them with the steps in packaging/ and puts the artefacts into dist/
# (docs/release.md lists them and says what goes in and how they are written).
#   release.sh [--out DIR] [--no-build] [--linux-build DIR] [--x86_64-build DIR] [--aarch64-build DIR]
#              [--windows-build DIR] [--allow-dirty]
#   --out DIR            write there instead of dist/ (its other files stay as they are)
#   --no-build           neither set up nor build: package the builds as they are, which
#                        must be up to date with the sources
#   --linux-build DIR    the Linux build tree of the presets and the icon tool (default
#                        build/juce7, the test command's)
#   --x86_64-build DIR   the build trees of the Linux modules, made on Debian 11 by
#   --aarch64-build DIR  scripts/build-linux.sh (default build/bullseye-x86_64, -aarch64)
#   --windows-build DIR  the Windows build tree (default build/windows, the test command's)
#   --allow-dirty        make it even when the checkout has changes that are not committed (the
#                        source archive is the commit's all the same)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=packaging/lib.sh
source packaging/lib.sh

out=dist
build=yes
linux_build=build/juce7
windows_build=build/windows
declare -A module_build=([x86_64]=build/bullseye-x86_64 [aarch64]=build/bullseye-aarch64)
allow_dirty=no

work=
reported=no

fail() {
    echo "release: $*; $out is as it was" >&2
    reported=yes
    exit 1
}

# A step that fails on its own (a build, say) has printed why; this says what it means. The
# temporary folder is the command's own.
on_exit() {
    local status=$?
    trap '' HUP INT TERM
    [ -z "$work" ] || rm -rf "$work"
    if [ $status -ne 0 ] && [ $reported = no ]; then
        echo "release: stopped by the error above (exit status $status); $out is as it was" >&2
    fi
}
trap on_exit EXIT

on_signal() {
    echo "release: interrupted; $out is as it was" >&2
    reported=yes
    exit "$1"
}
trap 'on_signal 129' HUP
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

while [ $# -gt 0 ]; do
    case $1 in
        --out)           out=${2:?--out needs a folder}; shift 2 ;;
        --no-build)      build=no; shift ;;
        --linux-build)   linux_build=${2:?--linux-build needs a folder}; shift 2 ;;
        --windows-build) windows_build=${2:?--windows-build needs a folder}; shift 2 ;;
        --x86_64-build)  module_build[x86_64]=${2:?--x86_64-build needs a folder}; shift 2 ;;
        --aarch64-build) module_build[aarch64]=${2:?--aarch64-build needs a folder}; shift 2 ;;
        --allow-dirty)   allow_dirty=yes; shift ;;
        *)               fail "unknown argument $1 (see the top of $0)" ;;
    esac
done

[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must hold a version such as 1.2.3, not '$version'"
changelog_version=$(sed -n '1s/^glazewheel (\([^)]*\)).*/\1/p' packaging/debian/changelog)
[ "$changelog_version" = "$version" ] \
    || fail "packaging/debian/changelog starts with version '$changelog_version', VERSION says $version: add its entry"

if [ $build = yes ]; then
    if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi
fi

need_tools git readelf nm ninja makensis dpkg-deb zip strip x86_64-w64-mingw32-strip x86_64-w64-mingw32-objdump \
    aarch64-linux-gnu-strip aarch64-linux-gnu-nm cmake
need_tools sox soxi lame # the product page's demo and sounds

# --- The commit: the source archive is made from it, so a checkout with changes that are not in
# it (a file that git neither tracks nor ignores counts) is refused unless told otherwise.

git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "$top is not a git checkout; a release needs one"
commit=$(git rev-parse --quiet --verify 'HEAD^{commit}') || fail "$top has no commit yet; a release is made from one"
relative_out=$(realpath -m --relative-to="$top" "$out")
not_source=()
[[ $relative_out == .. || $relative_out == ../* ]] || not_source=(":(exclude)$relative_out")
changes=$(git --no-optional-locks status --porcelain --untracked-files=all -- . "${not_source[@]}" 2>&1) \
    || fail "git cannot say whether $top has changes that are not committed: $(tail -n 1 <<<"$changes")"
if [ -n "$changes" ]; then
    summary=$(head -n 1 <<<"$changes" | cut -c 4-)
    [ "$(wc -l <<<"$changes")" -eq 1 ] || summary+=" and $(($(wc -l <<<"$changes") - 1)) more"
    [ $allow_dirty = yes ] \
        || fail "the checkout has changes that are not committed ($summary): commit them, or pass --allow-dirty for a release whose source archive is the commit's without them"
    echo "release: the checkout has changes that are not committed ($summary); the source archive is the commit's, without them"
fi

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct "$commit")}
need_epoch

# What each build makes for a release: the targets built, and checked to be up to date.
linux_targets=(Glazewheel_VST3 glazewheel_factory_presets glazewheel-make-icon glazewheel-render glazewheel-make-site
               glazewheel-place)
module_targets=(Glazewheel_VST3 Glazewheel_LV2 glazewheel_factory_presets)
windows_targets=(Glazewheel_VST3)

if [ $build = yes ]; then
    jobs=$(nproc)
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$linux_build" --parallel "$jobs" --target "${linux_targets[@]}"
    cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-mingw-w64.cmake
    cmake --build "$windows_build" --parallel "$jobs" --target "${windows_targets[@]}"
    [ "${module_build[x86_64]}" = build/bullseye-x86_64 ] && [ "${module_build[aarch64]}" = build/bullseye-aarch64 ] \
        || fail "--x86_64-build and --aarch64-build name builds that scripts/build-linux.sh does not make: pass --no-build"
    scripts/build-linux.sh
fi

# --- The inputs: two Release builds of this version, against Debian's JUCE, uninstrumented.

cache_value() {
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

check_build() {
    local dir=$1 platform=$2
    [ -f "$dir/CMakeCache.txt" ] || fail "no $platform build in $dir: build it (scripts/release.sh without --no-build does)"
    [ "$(cache_value "$dir" CMAKE_BUILD_TYPE)" = Release ] \
        || fail "$dir is a '$(cache_value "$dir" CMAKE_BUILD_TYPE)' build; a release is made from Release builds"
    [ -z "$(cache_value "$dir" GLAZEWHEEL_SANITIZE)" ] && [ "$(cache_value "$dir" GLAZEWHEEL_FUZZERS)" != ON ] \
        || fail "$dir is built with sanitizers or fuzzing; a release is made from plain builds"
    [ -z "$(cache_value "$dir" GLAZEWHEEL_JUCE_DIR)" ] \
        || fail "$dir is built against the JUCE tree $(cache_value "$dir" GLAZEWHEEL_JUCE_DIR); a release uses Debian's JUCE package, whose licences its notices describe"
    [ "$(cache_value "$dir" CMAKE_PROJECT_VERSION)" = "$version" ] \
        || fail "$dir is configured for version '$(cache_value "$dir" CMAKE_PROJECT_VERSION)', VERSION says $version: build it again"
}

bundle_of() {
    echo "$1/plugin/Glazewheel_artefacts/Release/VST3/Glazewheel.vst3"
}

check_build "$linux_build" Linux
check_build "$windows_build" Windows
declare -A linux_module lv2_bundle
for arch in "${linux_architectures[@]}"; do
    check_build "${module_build[$arch]}" "Linux ${linux_arch_name[$arch]}"
    linux_module[$arch]=$(realpath -m "$(bundle_of "${module_build[$arch]}")/Contents/${linux_arch_folder[$arch]}/Glazewheel.so")
    check_linux_module "${linux_module[$arch]}" VST3 "$arch"
    lv2_bundle[$arch]=$(realpath -m "${module_build[$arch]}/plugin/Glazewheel_artefacts/Release/LV2/Glazewheel.lv2")
    check_lv2_bundle "${lv2_bundle[$arch]}" "$arch"
done

windows_module=$(realpath -m "$(bundle_of "$windows_build")/Contents/x86_64-win/Glazewheel.vst3")
check_windows_module "$windows_module"
presets=$(realpath -m "$linux_build/factory-presets")
check_presets "$presets"
icon_tool=$(realpath -m "$linux_build/packaging/glazewheel-make-icon")
[ -x "$icon_tool" ] || fail "the icon tool $icon_tool is missing: build it"
place_tool=$(realpath -m "$linux_build/tools/glazewheel-place")
[ -x "$place_tool" ] || fail "$place_tool, which puts the artefacts in place, is missing: build it"
renderer=$(realpath -m "$linux_build/tools/glazewheel-render_artefacts/Release/glazewheel-render")
[ -x "$renderer" ] || fail "the renderer $renderer, which renders the product page's demo, is missing: build it"
site_generator=$(realpath -m "$linux_build/tools/glazewheel-make-site")
[ -x "$site_generator" ] || fail "the page generator $site_generator is missing: build it"

# The artefacts, and whether each place in the output folder can take one (it is checked again
# when they are put there).
expected=("$name-windows-x64-setup.exe" "$name-windows-x64.zip" "glazewheel_${version}_amd64.deb"
          "glazewheel_${version}_arm64.deb" "$name-linux-x86_64.tar.gz" "$name-linux-aarch64.tar.gz"
          "$name-source.tar.gz" "$name-site.zip" SHA256SUMS)
refusal=$("$place_tool" --check "$out" "${expected[@]}" 2>&1) || fail "${refusal#glazewheel-place: }"

# Why the build tree DIR is not up to date for TARGETS, if it is not: a CMake input newer than the
# build.ninja that CMake wrote from it, or steps that building the targets would run. A dry run of
# the build alone cannot tell: JUCE globs its module folders, which makes every build check the
# globs first, so a dry run always plans CMake's re-run and, having planned it, plans nothing
# more. build.ninja named by its full path is not the file that CMake remakes, so ninja plans the
# targets' steps from it without that. Fails, with ninja's complaint, when ninja cannot read DIR.
#   out_of_date DIR TARGET...
out_of_date() (
    cd "$1" || exit 1
    shift
    manifest=$PWD/build.ninja
    query=$(ninja -t query build.ninja 2>&1) || { echo "$query"; exit 1; }
    while IFS= read -r input; do
        if [ "$input" -nt "$manifest" ]; then
            echo "$input changed after CMake wrote its build.ninja"
            exit 0
        fi
    done < <(sed -n '/^  input:/,/^  outputs:/s/^    \(|\{1,2\} \)\{0,1\}//p' <<<"$query")
    plan=$(ninja -f "$manifest" -n "$@" 2>&1) || { echo "$plan"; exit 1; }
    steps=$(grep -cE '^\[[0-9]+/[0-9]+\] ' <<<"$plan")
    [ "$steps" -eq 0 ] || echo "building $* would run $steps steps, the first: $(grep -m 1 -E '^\[[0-9]+/[0-9]+\] ' <<<"$plan" | cut -d ' ' -f 2-)"
)

check_up_to_date() {
    local dir=$1 reason
    shift
    [ -f "$dir/build.ninja" ] || fail "$dir has no build.ninja: a release is made from Ninja builds (scripts/release.sh without --no-build makes them)"
    reason=$(out_of_date "$dir" "$@") || fail "ninja cannot say whether $dir is up to date: $(tail -n 1 <<<"$reason")"
    [ -z "$reason" ] || fail "$dir is not up to date ($reason): build it again"
}
check_up_to_date "$linux_build" "${linux_targets[@]}"
check_up_to_date "$windows_build" "${windows_targets[@]}"

# The modules' builds can be judged only where they were made: their headers are Debian 11's.
for arch in "${linux_architectures[@]}"; do
    dir=$(realpath "${module_build[$arch]}")
    [ -f "$dir/build.ninja" ] || fail "$dir has no build.ninja: a release is made from Ninja builds (scripts/build-linux.sh makes them)"
    reason=$(scripts/build-linux.sh --in-root "$dir" -- bash -c "$(declare -f out_of_date); out_of_date \"\$@\"" out_of_date \
        "$dir" "${module_targets[@]}") || fail "ninja cannot say whether $dir is up to date: $(tail -n 1 <<<"$reason")"
    [ -z "$reason" ] || fail "$dir is not up to date ($reason): build it again (scripts/build-linux.sh)"
done

# The notices name the modules' compilers, Debian 11's, and each package's Depends is worked out
# there, where the libraries it names are the oldest the modules support.
GLAZEWHEEL_LINUX_COMPILERS=$(scripts/build-linux.sh --in-root -- dpkg-query -W -f='  ${Package} ${Version}\n' g++ g++-aarch64-linux-gnu) \
    || fail "cannot ask the Debian 11 root for its compilers' versions"
export GLAZEWHEEL_LINUX_COMPILERS
declare -A depends
for arch in "${linux_architectures[@]}"; do
    depends[$arch]=$(scripts/build-linux.sh --in-root "${linux_module[$arch]}" "${lv2_bundle[$arch]}" -- \
        "$top/packaging/debian/depends.sh" "$arch" "${linux_module[$arch]}" "${lv2_bundle[$arch]}/Glazewheel.so") \
        || fail "cannot work out the Depends of the ${linux_deb_arch[$arch]} package"
done

check_notice_sources linux
check_notice_sources windows

# --- The packaging steps, in a temporary folder of the command's own: each platform's stage (the
# folders that go to its users), and from the stages the artefacts.

work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/glazewheel-release.XXXXXX")")
staged=$work/dist
mkdir "$staged"

# The stages are laid out as users put them in place: the Linux one for ~/.vst3 (the VST3 bundle
# and presets/...) and ~/.lv2 (the LV2 bundle), the Windows one for the VST3 folder and %APPDATA%.
windows_presets="VST3 Presets/$presets_folder"
for arch in "${linux_architectures[@]}"; do
    packaging/make-bundle.sh linux "$work/linux-$arch" x86_64="${linux_module[x86_64]}" aarch64="${linux_module[aarch64]}"
    packaging/make-lv2-bundle.sh "${lv2_bundle[$arch]}" "$work/linux-$arch" "$arch"
    packaging/make-presets.sh "$presets" "$work/linux-$arch" "presets/$presets_folder"
done
packaging/make-bundle.sh windows "$windows_module" "$work/windows"
packaging/make-presets.sh "$presets" "$work/windows" "$windows_presets"
"$icon_tool" "$work/Glazewheel.ico"

for arch in "${linux_architectures[@]}"; do
    packaging/make-archive.sh "$work/linux-$arch" "$staged/$name-linux-$arch.tar.gz"
done
packaging/make-archive.sh "$work/windows" "$staged/$name-windows-x64.zip"
packaging/windows/make-installer.sh "$version" "$work/windows/Glazewheel.vst3" "$work/windows/$windows_presets" \
    "$work/Glazewheel.ico" LICENSE "$staged/$name-windows-x64-setup.exe"
for arch in "${linux_architectures[@]}"; do
    packaging/debian/make-deb.sh "${module_build[$arch]}" "$arch" "${depends[$arch]}" \
        "$staged/glazewheel_${version}_${linux_deb_arch[$arch]}.deb"
done
packaging/make-source-archive.sh "$commit" "$staged/$name-source.tar.gz"

# The product page: the demo rendered through the build's bundle, and the page made from it and the
# code's tables, packed as site/ without the record of what the page's scripts made there.
tools/site/render-demo.sh "$renderer" "$(bundle_of "$linux_build")" "$work/demo"
tools/site/make-site.sh "$work/demo" "$site_generator" "$work/page/site"
rm "$work/page/site/.made-by-glazewheel"
normalise "$work/page"
packaging/make-archive.sh "$work/page" "$staged/$name-site.zip"

(cd "$staged" && sha256sum -- * > SHA256SUMS)

for file in "${expected[@]}"; do
    [ -s "$staged/$file" ] || fail "$file was not made"
done

# Into place, the artefacts alone: each written beside its place, then all renamed into them.
mkdir -p -- "$(dirname -- "$out")"
refusal=$("$place_tool" "$out" "${expected[@]/#/$staged/}" 2>&1) || fail "${refusal#glazewheel-place: }"

echo "Release $version in $out:"
(cd "$out" && ls -lL -- "${expected[@]}" | awk '{ printf "  %10d  %s\n", $5, $9 }')
