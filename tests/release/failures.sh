#!/usr/bin/env bash
# A missing or broken input stops the release command with one clear message, and the output
# folder is left as it was: not made when there was none, untouched when there was one, and no
# temporary folder beside it. So does an output folder that is a file, or a place in it that holds
# a folder or a FIFO. The last cases fail half-way, after some artefacts were made, and interrupt
# the command while it makes them. A release into a folder that holds other files (a user's, an
# earlier version's) writes its own and leaves the others; a link in an artefact's place is
# followed. Then the release lane itself stops at once, saying why, for a Linux build whose module
# tests have not written its fixed render.
#   failures.sh LINUX_BUILD WINDOWS_BUILD
#
# One case puts a note that is not committed into the checkout for its run, and removes it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
linux_build=$(realpath "${1:?usage: $0 LINUX_BUILD WINDOWS_BUILD}")
windows_build=$(realpath "${2:?usage: $0 LINUX_BUILD WINDOWS_BUILD}")

echo "=== the release command on broken inputs"
scratch=$(mktemp -d)
stray_note=
trap 'rm -rf "$scratch" ${stray_note:+"$stray_note"}' EXIT

module_path=plugin/Glazewheel_artefacts/Release/VST3/Glazewheel.vst3/Contents

# A build tree that the release command accepts as far as its cache goes, holding the given module.
fake_build() {
    local folder=$1 real=$2 module=$3
    mkdir -p "$folder/$(dirname "$module_path/$module")"
    cp "$real/CMakeCache.txt" "$folder/"
    cp "$real/$module_path/$module" "$folder/$module_path/$module"
}

fake_build "$scratch/corrupt-windows" "$windows_build" x86_64-win/Glazewheel.vst3
truncate -s 4096 "$scratch/corrupt-windows/$module_path/x86_64-win/Glazewheel.vst3"

# The Linux modules come from the Debian 11 builds (scripts/build-linux.sh), one per architecture.
x86_64_build=$top/build/bullseye-x86_64
aarch64_build=$top/build/bullseye-aarch64
fake_build "$scratch/truncated-linux" "$x86_64_build" x86_64-linux/Glazewheel.so
truncate -s 4096 "$scratch/truncated-linux/$module_path/x86_64-linux/Glazewheel.so"
# An "arm64" build whose module is the x86-64 one.
fake_build "$scratch/wrong-arch-linux" "$aarch64_build" aarch64-linux/Glazewheel.so
cp "$x86_64_build/$module_path/x86_64-linux/Glazewheel.so" "$scratch/wrong-arch-linux/$module_path/aarch64-linux/Glazewheel.so"

fake_build "$scratch/debug-linux" "$linux_build" x86_64-linux/Glazewheel.so
sed -i 's/^CMAKE_BUILD_TYPE:STRING=.*/CMAKE_BUILD_TYPE:STRING=Debug/' "$scratch/debug-linux/CMakeCache.txt"

# Linux build trees that have everything the release command checks before the build's state
# (the modules, the LV2 bundle, the factory presets, the icon tool), but for one broken input.
lv2_path=plugin/Glazewheel_artefacts/Release/LV2/Glazewheel.lv2
fake_linux_build() {
    local folder=$1
    fake_build "$folder" "$linux_build" x86_64-linux/Glazewheel.so
    mkdir -p "$folder/$(dirname "$lv2_path")" "$folder/packaging"
    cp -R "$linux_build/$lv2_path" "$folder/$lv2_path"
    cp -R "$linux_build/factory-presets" "$folder/factory-presets"
    cp "$linux_build/packaging/glazewheel-make-icon" "$folder/packaging/"
    mkdir -p "$folder/tools"
    cp "$linux_build/tools/glazewheel-place" "$folder/tools/"
}
a_preset=$(find "$linux_build/factory-presets" -name '*.vstpreset' -print -quit)
[ -n "$a_preset" ] || fail "no factory presets in $linux_build/factory-presets to break"
a_preset=${a_preset##*/}

fake_linux_build "$scratch/no-presets-linux"
rm -r "$scratch/no-presets-linux/factory-presets"
fake_linux_build "$scratch/empty-presets-linux"
rm "$scratch/empty-presets-linux/factory-presets"/*
fake_linux_build "$scratch/text-preset-linux"
echo "not a preset" > "$scratch/text-preset-linux/factory-presets/Notes.vstpreset"
fake_linux_build "$scratch/misnamed-preset-linux"
cp "$scratch/misnamed-preset-linux/factory-presets/$a_preset" "$scratch/misnamed-preset-linux/factory-presets/Jet:2.vstpreset"
fake_linux_build "$scratch/foreign-preset-linux"
# The last hex digit of the class ID (byte 39) made another plug-in's.
printf 9 | dd of="$scratch/foreign-preset-linux/factory-presets/$a_preset" bs=1 seek=39 conv=notrunc status=none
fake_linux_build "$scratch/short-preset-linux"
truncate -s 100 "$scratch/short-preset-linux/factory-presets/$a_preset"
# The arm64 build with a broken LV2 bundle.
fake_module_build() {
    local folder=$1
    fake_build "$folder" "$aarch64_build" aarch64-linux/Glazewheel.so
    mkdir -p "$folder/$(dirname "$lv2_path")"
    cp -R "$aarch64_build/$lv2_path" "$folder/$lv2_path"
}
fake_module_build "$scratch/lv2-without-data-linux"
rm "$scratch/lv2-without-data-linux/$lv2_path/dsp.ttl"
fake_module_build "$scratch/truncated-lv2-linux"
truncate -s 4096 "$scratch/truncated-lv2-linux/$lv2_path/Glazewheel.so"
fake_linux_build "$scratch/no-icon-tool-linux"
rm "$scratch/no-icon-tool-linux/packaging/glazewheel-make-icon"
fake_linux_build "$scratch/no-place-tool-linux"
rm "$scratch/no-place-tool-linux/tools/glazewheel-place"

# Whole copies of the build trees, one with its objects older than their sources (as when a source
# changed after the build), one with its CMake cache newer than the build.ninja made from it.
cp -a "$linux_build" "$scratch/stale-linux"
find "$scratch/stale-linux" -name '*.o' -exec touch -d '2000-01-01' {} +
cp -a "$windows_build" "$scratch/reconfigured-windows"
touch "$scratch/reconfigured-windows/CMakeCache.txt"

mkdir "$scratch/bin"
printf '#!/bin/sh\necho "makensis: cannot write the installer" >&2\nexit 1\n' > "$scratch/bin/makensis"
chmod +x "$scratch/bin/makensis"

# A makensis that stops the release command with SIGTERM, sent to every process of its group (its
# own here), as a killed session would, once the archives are made. The command takes SIGINT
# (Ctrl-C) and SIGHUP the same way, but SIGINT cannot be tested here: a program started in the
# background, as the display wrapper starts the test command, ignores it, and so does everything
# that it starts (glazewheel-place's own tests send it SIGINT).
mkdir "$scratch/interrupting"
printf '#!/bin/sh\nkill -TERM 0\nsleep 5\n' > "$scratch/interrupting/makensis"
chmod +x "$scratch/interrupting/makensis"
# Releases that need not make real installers and packages: quick stand-ins for the two slowest
# tools write placeholders instead.
mkdir "$scratch/quick"
printf '#!/bin/sh\nfor a; do case $a in -DOUTFILE=*) echo placeholder > "${a#-DOUTFILE=}" ;; esac; done\n' > "$scratch/quick/makensis"
printf '#!/bin/sh\nfor a; do last=$a; done\necho placeholder > "$last"\n' > "$scratch/quick/dpkg-deb"
chmod +x "$scratch/quick/makensis" "$scratch/quick/dpkg-deb"

# A PATH without one tool: every program of this PATH but that one (where two folders have a
# program of the same name, ln keeps the first and complains about the others).
IFS=: read -r -a folders <<<"$PATH"
for tool in git readelf nm; do
    mkdir "$scratch/without-$tool"
    for folder in "${folders[@]}"; do
        [ ! -d "$folder" ] || find -L "$folder" -maxdepth 1 -type f -perm /111 ! -name "$tool" \
            -exec ln -s -t "$scratch/without-$tool" {} + 2>/dev/null || true
    done
    [ -x "$scratch/without-$tool/bash" ] && [ ! -e "$scratch/without-$tool/$tool" ] || fail "could not make a PATH without $tool"
done

# case | arguments | what the message must say | what is in the output folder before: no (no
# folder), yes (an earlier release), folder or fifo (an earlier release, and that at an artefact's
# place), or file (the output folder is a file)
# Arguments are options, or PATH=... to run the command with that PATH, or "stray note" to run it
# with a note that is not committed in the checkout; all but that case allow one (--allow-dirty),
# so that they test what they say on a checkout with changes too.
cases=(
    "no Windows build|--windows-build $scratch/no-such-build|no Windows build in $scratch/no-such-build|no"
    "a corrupted Windows module|--windows-build $scratch/corrupt-windows|is not a 64-bit Windows DLL|no"
    "a truncated Linux module|--x86_64-build $scratch/truncated-linux|nm cannot list the symbols that $scratch/truncated-linux/|no"
    "an x86-64 module as the arm64 one|--aarch64-build $scratch/wrong-arch-linux|is not an arm64 shared library|no"
    "a Debug build|--linux-build $scratch/debug-linux|is a 'Debug' build|yes"
    "no factory presets folder|--linux-build $scratch/no-presets-linux|there are no factory presets: $scratch/no-presets-linux/factory-presets is missing|no"
    "an empty factory presets folder|--linux-build $scratch/empty-presets-linux|there are no factory presets: $scratch/empty-presets-linux/factory-presets is empty|yes"
    "a text file as a preset|--linux-build $scratch/text-preset-linux|Notes.vstpreset is not a VST3 preset|no"
    "a preset that Windows cannot store|--linux-build $scratch/misnamed-preset-linux|Jet:2.vstpreset is not named as a preset must be|no"
    "another plug-in's preset|--linux-build $scratch/foreign-preset-linux|$a_preset is a preset of another plug-in (class ABCDEF019182FAEB516C666E477A7769|no"
    "a preset cut short|--linux-build $scratch/short-preset-linux|$a_preset is cut short or damaged|no"
    "an LV2 bundle without a file its manifest names|--aarch64-build $scratch/lv2-without-data-linux|has no dsp.ttl, which its manifest names|no"
    "a truncated LV2 module|--aarch64-build $scratch/truncated-lv2-linux|nm cannot list the symbols that $scratch/truncated-lv2-linux/$lv2_path/Glazewheel.so|no"
    "no icon tool|--linux-build $scratch/no-icon-tool-linux|the icon tool $scratch/no-icon-tool-linux/packaging/glazewheel-make-icon is missing|no"
    "no place tool|--linux-build $scratch/no-place-tool-linux|$scratch/no-place-tool-linux/tools/glazewheel-place, which puts the artefacts in place, is missing|no"
    "sources changed since the build|--linux-build $scratch/stale-linux|is not up to date (building Glazewheel_VST3 glazewheel_factory_presets glazewheel-make-icon glazewheel-render glazewheel-make-site glazewheel-place would run|no"
    "a CMake cache changed since the build|--windows-build $scratch/reconfigured-windows|is not up to date (CMakeCache.txt changed after CMake wrote its build.ninja)|yes"
    "no git|PATH=$scratch/without-git|git is missing: run scripts/setup.sh|no"
    "no readelf|PATH=$scratch/without-readelf|readelf is missing: run scripts/setup.sh|no"
    "no nm|PATH=$scratch/without-nm|nm is missing: run scripts/setup.sh|yes"
    "a note in the checkout that is not committed|stray note|the checkout has changes that are not committed|yes"
    "the installer step failing half-way|PATH=$scratch/bin:$PATH|stopped by the error above|yes"
    "an interruption while the artefacts are made|PATH=$scratch/interrupting:$scratch/quick:$PATH|interrupted|yes"
    "a folder at an artefact's place|PATH=$scratch/quick:$PATH|cannot write OUT/SHA256SUMS: it is a folder, not a file; left as it is|folder"
    "a FIFO at an artefact's place|PATH=$scratch/quick:$PATH|cannot write OUT/$name-source.tar.gz: it is a FIFO, not a file; left as it is|fifo"
    "an output folder that is a file|PATH=$scratch/quick:$PATH|cannot write into OUT: it is a file, not a folder; left as it is|file"
)

number=0
for case in "${cases[@]}"; do
    IFS='|' read -r what arguments message earlier <<<"$case"
    number=$((number + 1))
    out=$scratch/out-$number/dist
    message=${message//OUT/$out}
    mkdir -p "$(dirname "$out")"
    case $earlier in
        yes|folder|fifo)
            mkdir "$out"
            echo "an earlier release" > "$out/marker"
            ;;
        file)
            echo "a user's file" > "$out"
            ;;
    esac
    [ "$earlier" != folder ] || mkdir "$out/SHA256SUMS"
    [ "$earlier" != fifo ] || mkfifo "$out/$name-source.tar.gz"
    before=$([ "$earlier" = no ] || ls -lAR --time-style=+%s%N "$out")

    environment=()
    options=(--no-build --linux-build "$linux_build" --windows-build "$windows_build" --out "$out")
    case $arguments in
        PATH=*)
            environment=("$arguments")
            options+=(--allow-dirty)
            ;;
        "stray note")
            stray_note=$(mktemp "$top/stray-note.XXXXXX")
            echo "a note that is not committed" > "$stray_note"
            ;;
        *)
            read -r -a extra <<<"$arguments"
            options+=("${extra[@]}" --allow-dirty)
            ;;
    esac

    # In a session of its own, so that an interruption reaches the release command alone.
    status=0
    env "${environment[@]}" setsid --wait "$top/scripts/release.sh" "${options[@]}" >/dev/null 2>"$scratch/stderr" || status=$?
    if [ -n "$stray_note" ]; then
        rm "$stray_note"
        stray_note=
    fi
    [ $status -ne 0 ] || fail "$what: the release command succeeded"
    last=$(tail -n 1 "$scratch/stderr")
    [[ $last == "release: "*"$message"*"$out is as it was" ]] || fail "$what: the release command ended with '$last'"
    if [ "$earlier" = no ]; then
        [ "$(wc -l < "$scratch/stderr")" -eq 1 ] || fail "$what: more than one line of complaint: $(cat "$scratch/stderr")"
        [ ! -e "$out" ] || fail "$what: $out was made"
    else
        [ "$(ls -lAR --time-style=+%s%N "$out")" = "$before" ] && { [ "$earlier" = file ] || [ "$(cat "$out/marker")" = "an earlier release" ]; } \
            || fail "$what: what was in $out changed"
    fi
    [ "$(ls -A "$(dirname "$out")")" = "$([ "$earlier" = no ] || echo dist)" ] \
        || fail "$what: left $(ls -A "$(dirname "$out")" | tr '\n' ' ') beside the output folder"
    saw "$what: exit status $status, '$last'; $([ "$earlier" = no ] && echo "no output folder" || echo "what was there untouched")"
done

# Into a folder that holds other files: the artefacts are written, everything else stays, and a link at
# an artefact's place is followed (the file it leads to takes the artefact, the link stays).
out=$scratch/shared/Downloads
mkdir -p "$out" "$scratch/shared/elsewhere"
echo "a user's thesis" > "$out/thesis.txt"
echo "an earlier version's" > "$out/Glazewheel-0.9.0-source.tar.gz"
echo "an earlier release" > "$out/SHA256SUMS"
echo "an earlier archive" > "$scratch/shared/elsewhere/linux.tar.gz"
ln -s ../elsewhere/linux.tar.gz "$out/$name-linux-x86_64.tar.gz"
env PATH="$scratch/quick:$PATH" "$top/scripts/release.sh" --no-build --linux-build "$linux_build" --windows-build "$windows_build" \
    --out "$out" --allow-dirty >/dev/null 2>"$scratch/stderr" || fail "the release into a shared folder failed: $(cat "$scratch/stderr")"
[ "$(cat "$out/thesis.txt")" = "a user's thesis" ] && [ "$(cat "$out/Glazewheel-0.9.0-source.tar.gz")" = "an earlier version's" ] \
    || fail "the release changed the other files in its output folder"
[ -L "$out/$name-linux-x86_64.tar.gz" ] && (cd "$out" && sha256sum --quiet -c SHA256SUMS) \
    || fail "the release did not follow the link at its archive's place, or its checksums do not hold"
[ "$(ls -A "$out" | wc -l)" -eq $((2 + $(wc -l < "$out/SHA256SUMS") + 1)) ] || fail "the shared folder holds $(ls -A "$out" | tr '\n' ' ')"
saw "a release into a folder with other files: its files written, the user's file and an earlier version's kept, the link at the archive's place followed"

# The release lane compares the installed Windows module's render with the Linux build's fixed
# render; without it, it stops before it makes or tests anything.
mkdir -p "$scratch/unrendered-linux/tests"
status=0
"$top/tests/release/run.sh" "$scratch/unrendered-linux" "$windows_build" >/dev/null 2>"$scratch/stderr" || status=$?
last=$(tail -n 1 "$scratch/stderr")
[ $status -ne 0 ] || fail "the release lane succeeded without the Linux build's fixed render"
[[ $last == *"no fixed render $scratch/unrendered-linux/tests/fixed-render.f32"* ]] \
    || fail "the release lane, without the Linux build's fixed render, ended with '$last'"
saw "the release lane without the Linux build's fixed render: exit status $status, '$last'"
