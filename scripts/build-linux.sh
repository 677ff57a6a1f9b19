#!/usr/bin/env bash
# Builds what a release takes from Linux, the VST3 and LV2 modules and the factory presets, for
# x86-64 and (cross-built) 64-bit ARM, on the oldest system the modules support: Debian 11
# (glibc 2.31, GCC 10), in the root bullseye-build that scripts/root.sh makes, against this
# machine's JUCE, Debian 12's juce-modules-source (7.0.5), bound into the root at its own paths:
# the same JUCE source as the test command's juce7 lane and the Windows build. The modules then
# load on Debian 11 and Ubuntu 20.04, RHEL 9 and everything newer. Needs root (for the root).
#   build-linux.sh [--check] [ARCH...]    ARCH: x86_64, aarch64 (default both)
#   build-linux.sh --in-root [PATH...] -- COMMAND...
#                                         runs COMMAND in that root as the builds are made there,
#                                         with each PATH of this machine at its own path too
# Each architecture's build is build/bullseye-ARCH, configured as the release wants it (Release,
# no tests, no renderer). With --check it builds nothing and says whether the builds are up to
# date (exit 1 when not), as only a build's own system can tell.
#
# Debian 12's prebuilt juceaide and juce_lv2_helper, which the package's CMake files name, do not
# run on glibc 2.31. A Linux plug-in build runs neither: juceaide makes icons, property lists,
# resource files and binary data for other platforms, and the LV2 helper is built from JUCE's
# source as part of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

check=no
extra_binds=()
case ${1:-} in
    --check)
        check=yes
        shift
        ;;
    --in-root)
        shift
        while [ $# -gt 0 ] && [ "$1" != -- ]; do
            extra_binds+=(--bind "$1")
            shift
        done
        [ $# -gt 1 ] || { echo "build-linux.sh: usage: build-linux.sh --in-root [PATH...] -- COMMAND..." >&2; exit 2; }
        shift
        check=command
        ;;
esac
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86_64 aarch64)

juce_cmake=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
juce_folders=(/usr/share/juce "$juce_cmake" /usr/lib/x86_64-linux-gnu/juce)
for folder in "${juce_folders[@]}"; do
    [ -d "$folder" ] || { echo "build-linux.sh: $folder is missing: run scripts/setup.sh (juce-modules-source)" >&2; exit 1; }
done

# What a release takes from each build.
targets=(Glazewheel_VST3 Glazewheel_LV2 glazewheel_factory_presets)

# The arm64 build's data steps run under this machine's qemu-user (the emulator of the toolchain).
[ -x /usr/bin/qemu-aarch64-static ] || { echo "build-linux.sh: /usr/bin/qemu-aarch64-static is missing: run scripts/setup.sh (qemu-user-static)" >&2; exit 1; }
binds=(--bind "$top" --bind /usr/bin/qemu-aarch64-static)
for folder in "${juce_folders[@]}"; do
    binds+=(--bind "$folder")
done

in_root() {
    if [ "$(id -u)" -eq 0 ]; then
        scripts/root.sh run bullseye-build "${binds[@]}" ${extra_binds[@]+"${extra_binds[@]}"} -- "$@"
    else
        sudo scripts/root.sh run bullseye-build "${binds[@]}" ${extra_binds[@]+"${extra_binds[@]}"} -- "$@"
    fi
}

if [ $check = command ]; then
    in_root "${architectures[@]}"
    exit
fi

status=0
for arch in "${architectures[@]}"; do
    case $arch in
        x86_64)  toolchain=() ;;
        aarch64) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-aarch64-linux-gnu.cmake") ;;
        *)       echo "build-linux.sh: no architecture '$arch': x86_64 or aarch64" >&2; exit 2 ;;
    esac
    build=$top/build/bullseye-$arch

    if [ $check = yes ]; then
        # A dry run: ninja plans no step for an up-to-date build (the release command's own check
        # of a build tree, which must run where the build's headers are).
        plan=$(in_root ninja -C "$build" -n "${targets[@]}" 2>&1) || { echo "$plan" >&2; status=1; continue; }
        steps=$(grep -cE '^\[[0-9]+/[0-9]+\] ' <<<"$plan" || true)
        if [ "$steps" -ne 0 ]; then
            echo "build-linux.sh: $build is not up to date: building it would run $steps steps" >&2
            status=1
        fi
        continue
    fi

    echo "=== Linux modules for $arch on Debian 11, in $build"
    in_root cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
        -DGLAZEWHEEL_BUILD_TESTS=OFF -DGLAZEWHEEL_BUILD_RENDERER=OFF -DGLAZEWHEEL_WERROR=ON
    in_root cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
    # No fused multiply-adds anywhere: the arm64 modules compute the x86-64 ones' bits.
    in_root "$top/tests/exact-float-flags.sh" "$build"
done
exit $status
