#!/usr/bin/env bash
# Debian roots of other releases and architectures, made from the package archive with debootstrap
# and kept in a cache outside the checkout, for building the release's Linux modules on the oldest
# supported system and for testing them on the systems users have. Needs root.
#
#   root.sh path NAME                  makes the root NAME unless the cache has it, prints its folder
#   root.sh run NAME [--throwaway] [--bind PATH]... [--env VAR=VALUE]... -- COMMAND...
#                                      runs COMMAND in it as root, in a mount namespace of its own
#                                      with /proc, /sys, /dev and a private /tmp, and PATH (a folder
#                                      or file of this machine) at the same path inside; with
#                                      --throwaway every change to the root itself (a package
#                                      installed, say) goes to a layer of its own, gone after it,
#                                      so that runs in parallel never meet
#   root.sh names                      the roots this script knows, one a line
#
# The cache is $GLAZEWHEEL_ROOT_CACHE (default /var/cache/glazewheel/roots). Each root's folder is
# named by its recipe's hash (release, architectures and packages, below): a changed recipe makes a
# new root, and the folders of earlier recipes of the same name, which this script wrote, go. A
# root is made in a hidden folder beside its place and renamed into it only when complete, under a
# lock, so that an interrupted or parallel run never leaves or uses half a root.
set -euo pipefail

cache=${GLAZEWHEEL_ROOT_CACHE:-/var/cache/glazewheel/roots}
mirror=${GLAZEWHEEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
stamp=.glazewheel-root

fail() {
    echo "root.sh: $*" >&2
    exit 1
}

# --- The recipes: release, architecture, foreign architectures (multiarch) and packages.

declare -A release arch foreign packages purpose keep_lists

# Debian 11: the build of the release's Linux modules, for x86-64 and, cross-built, for 64-bit ARM
# (the tools that the LV2 bundle's data steps run are built for the target and run under this
# machine's qemu-aarch64-static, bound into the root: Debian 11's own qemu 5.2 hangs in them).
release[bullseye-build]=bullseye arch[bullseye-build]=amd64 foreign[bullseye-build]=arm64
packages[bullseye-build]="cmake ninja-build g++ pkg-config dpkg-dev g++-aarch64-linux-gnu
    libstdc++6:arm64 libfreetype-dev libfreetype-dev:arm64 zlib1g-dev zlib1g-dev:arm64
    liblilv-dev liblilv-dev:arm64 lv2-dev
    libx11-dev libx11-dev:arm64 libxext-dev libxext-dev:arm64 libxrandr-dev libxrandr-dev:arm64
    libxinerama-dev libxinerama-dev:arm64 libxcursor-dev libxcursor-dev:arm64
    libxcomposite-dev libxcomposite-dev:arm64"
purpose[bullseye-build]="Debian 11 (glibc 2.31, GCC 10) building the release's Linux modules, x86-64 and arm64"

# The systems that users have, each with its own LV2 hosts: Debian 11, Debian 13 (with Ardour 8)
# and Debian 12 on 64-bit ARM (through qemu-user-static and binfmt). FreeType, which every desktop
# has, is there already, and so are the package lists: apt installs the plug-in's package without
# fetching anything.
release[bullseye]=bullseye arch[bullseye]=amd64
packages[bullseye]="lv2file lilv-utils libfreetype6"
purpose[bullseye]="Debian 11 amd64 as a user has it" keep_lists[bullseye]=yes
release[trixie]=trixie arch[trixie]=amd64
packages[trixie]="lv2file lilv-utils libfreetype6 ardour"
purpose[trixie]="Debian 13 amd64 as a user has it, with Ardour 8" keep_lists[trixie]=yes
release[bookworm-arm64]=bookworm arch[bookworm-arm64]=arm64
packages[bookworm-arm64]="lv2file lilv-utils libfreetype6"
purpose[bookworm-arm64]="Debian 12 arm64 as a user has it" keep_lists[bookworm-arm64]=yes

# Debian 13 as a developer's system: with what `scripts/setup.sh --run` installs there (JUCE
# 8.0.6, GCC 14; not LAME, which only the product page uses) and the LV2 tests' hosts (sordi for
# lv2_validate, lv2file, lilv's lv2apply, jalv with a JACK server), for the test command's debian13 lane
# (scripts/debian13.sh); and a bare root to which scripts/setup.sh adds what it installs, for
# trying the README's commands there by hand.
release[trixie-build]=trixie arch[trixie-build]=amd64
packages[trixie-build]="cmake ninja-build g++ pkg-config juce-modules-source
    libxcursor-dev libxcomposite-dev libxrandr-dev libxinerama-dev libfreetype-dev
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libgtest-dev libbenchmark-dev liblilv-dev lv2-dev
    xvfb xauth x11-utils fonts-dejavu-core sox sordi lv2file lilv-utils jalv jackd2
    jack-example-tools"
purpose[trixie-build]="Debian 13 amd64 (JUCE 8.0.6, GCC 14) building and running the module and LV2 tests"
release[trixie-dev]=trixie arch[trixie-dev]=amd64
packages[trixie-dev]=""
purpose[trixie-dev]="Debian 13 amd64, bare, for a developer's set-up"

recipe_of() {
    printf 'recipe 2\nrelease %s\narch %s\nforeign %s\nlists %s\npackages %s\n' \
        "${release[$1]}" "${arch[$1]}" "${foreign[$1]:-}" "${keep_lists[$1]:-no}" "$(tr -s ' \n' '  ' <<<"${packages[$1]}" | xargs -n 1 | sort | paste -s -d ' ')"
}

folder_of() {
    echo "$cache/$1-$(recipe_of "$1" | sha256sum | cut -c 1-16)"
}

known() {
    [ -n "${release[$1]:-}" ] || fail "no root named '$1' (root.sh names lists them)"
}

need_root() {
    [ "$(id -u)" -eq 0 ] || fail "making and entering a root needs root"
}

# --- Running a command inside a root.

# run_in FOLDER [--bind DIR]... [--env VAR=VALUE]... -- COMMAND...
run_in() {
    local folder=$1 binds=() envs=() dir throwaway= status=0
    shift
    while [ $# -gt 0 ]; do
        case $1 in
            --throwaway) throwaway=$(mktemp -d); shift ;;
            --bind) binds+=("$(realpath "${2:?--bind needs a folder or file}")"); shift 2 ;;
            --env)  envs+=("${2:?--env needs VAR=VALUE}"); shift 2 ;;
            --)     shift; break ;;
            *)      fail "unknown option $1" ;;
        esac
    done
    [ $# -gt 0 ] || fail "no command to run"
    for dir in "${binds[@]}"; do
        [ -e "$dir" ] || fail "$dir does not exist"
    done
    # In a mount namespace of its own, so that every mount goes with the command.
    unshare --mount --propagation private -- bash -euc '
        folder=$1 throwaway=$2 count=$3
        shift 3
        if [ -n "$throwaway" ]; then
            mkdir "$throwaway/upper" "$throwaway/work" "$throwaway/root"
            mount -t overlay overlay -o "lowerdir=$folder,upperdir=$throwaway/upper,workdir=$throwaway/work" "$throwaway/root"
            folder=$throwaway/root
        fi
        mount -t proc proc "$folder/proc"
        mount --rbind /sys "$folder/sys"
        mount --rbind /dev "$folder/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$folder/tmp"
        # The X server that the caller names, for programs that open a display. Only then: an X
        # server started inside would keep its lock file in the private /tmp, blind to those of
        # this machine, and could take the socket of a display that another server here has.
        if [ -n "${DISPLAY:-}" ] && [ -d /tmp/.X11-unix ]; then
            mkdir -p "$folder/tmp/.X11-unix"
            mount --bind /tmp/.X11-unix "$folder/tmp/.X11-unix"
        fi
        while [ "$count" -gt 0 ]; do
            if [ -d "$1" ]; then
                mkdir -p "$folder$1"
            else
                mkdir -p "$(dirname "$folder$1")"
                [ -e "$folder$1" ] || : > "$folder$1"
            fi
            mount --rbind "$1" "$folder$1"
            shift
            count=$((count - 1))
        done
        exec chroot "$folder" "$@"
    ' bash "$folder" "$throwaway" "${#binds[@]}" "${binds[@]}" \
        /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 TERM="${TERM:-dumb}" ${DISPLAY:+DISPLAY=$DISPLAY} ${envs[@]+"${envs[@]}"} "$@" || status=$?
    [ -z "$throwaway" ] || rm -rf --one-file-system "$throwaway"
    return "$status"
}

# --- Making a root.

# A root of another architecture runs its programs through qemu-user-static, whose binfmt entry
# (with the F flag: the emulator is opened once, so it need not be inside the root) the kernel must
# have enabled.
ensure_binfmt() {
    local entry
    case $1 in
        amd64) return 0 ;;
        arm64) entry=qemu-aarch64 ;;
        *)     fail "no emulator known for $1" ;;
    esac
    [ -f /usr/bin/qemu-aarch64-static ] || fail "qemu-user-static is missing: run scripts/setup.sh"
    if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null \
            || fail "binfmt_misc cannot be mounted here, so $1 programs cannot run"
    fi
    [ -e "/proc/sys/fs/binfmt_misc/$entry" ] || update-binfmts --enable "$entry" >/dev/null 2>&1 \
        || fail "the binfmt entry $entry cannot be enabled (update-binfmts --enable $entry)"
    grep -qx enabled "/proc/sys/fs/binfmt_misc/$entry" || fail "the binfmt entry $entry is disabled"
}

make_root() {
    local name=$1 folder partial sources codename
    folder=$(folder_of "$name")
    partial=$cache/.partial-${folder##*/}
    rm -rf --one-file-system "$partial"
    mkdir -p "$partial"
    codename=${release[$name]}
    ensure_binfmt "${arch[$name]}"

    debootstrap --variant=minbase --arch="${arch[$name]}" "$codename" "$partial" "$mirror" >"$partial.log" 2>&1 \
        || { tail -n 20 "$partial.log" >&2; fail "debootstrap of $codename ${arch[$name]} failed (log above)"; }

    # The release and its updates. Not its security suite: the archive here serves that for amd64
    # alone, and multiarch needs the same version of a library for both architectures.
    printf 'deb %s %s main\ndeb %s %s-updates main\n' "$mirror" "$codename" "$mirror" "$codename" \
        > "$partial/etc/apt/sources.list"
    cp /etc/resolv.conf "$partial/etc/resolv.conf"
    # No daemons start in a root.
    printf '#!/bin/sh\nexit 101\n' > "$partial/usr/sbin/policy-rc.d"
    chmod 0755 "$partial/usr/sbin/policy-rc.d"
    if [ -n "${foreign[$name]:-}" ]; then
        run_in "$partial" -- dpkg --add-architecture "${foreign[$name]}"
    fi
    # shellcheck disable=SC2086 # the package list is words
    run_in "$partial" --env DEBIAN_FRONTEND=noninteractive -- sh -euc '
        keep_lists=$1
        shift
        apt-get -q update
        [ $# -eq 0 ] || apt-get -q install -y --no-install-recommends "$@"
        apt-get clean
        [ "$keep_lists" = yes ] || rm -rf /var/lib/apt/lists/*
    ' sh "${keep_lists[$name]:-no}" ${packages[$name]} >>"$partial.log" 2>&1 \
        || { tail -n 20 "$partial.log" >&2; fail "installing the packages of $name failed (log above)"; }
    rm -f "$partial.log"

    recipe_of "$name" > "$partial/$stamp"
    mv -T "$partial" "$folder"

    # Earlier recipes of the same root, which this script made (they carry its stamp).
    local earlier
    for earlier in "$cache/$name"-*; do
        [[ ${earlier#"$cache/$name-"} =~ ^[0-9a-f]{16}$ ]] && [ "$earlier" != "$folder" ] && [ -f "$earlier/$stamp" ] || continue
        rm -rf --one-file-system "$earlier"
    done
}

# Prints the root's folder, making it first unless the cache has it.
root_path() {
    local name=$1 folder
    known "$name"
    folder=$(folder_of "$name")
    if [ ! -f "$folder/$stamp" ]; then
        need_root
        command -v debootstrap >/dev/null || fail "debootstrap is missing: run scripts/setup.sh"
        mkdir -p "$cache"
        exec 9>"$cache/.lock-$name"
        flock 9
        if [ ! -f "$folder/$stamp" ]; then
            echo "root.sh: making the root $name (${purpose[$name]}) in $folder" >&2
            local began=$SECONDS
            make_root "$name"
            echo "root.sh: made $name in $((SECONDS - began)) s" >&2
        fi
        exec 9>&-
    fi
    echo "$folder"
}

case ${1:-} in
    path)
        [ $# -eq 2 ] || fail "usage: root.sh path NAME"
        root_path "$2"
        ;;
    run)
        [ $# -ge 2 ] || fail "usage: root.sh run NAME [--bind DIR]... [--env VAR=VALUE]... -- COMMAND..."
        need_root
        known "$2"
        ensure_binfmt "${arch[$2]}"
        folder=$(root_path "$2")
        shift 2
        run_in "$folder" "$@"
        ;;
    names)
        printf '%s\n' "${!release[@]}" | sort
        ;;
    *)
        fail "usage: root.sh path NAME | run NAME [--bind DIR]... -- COMMAND... | names"
        ;;
esac
