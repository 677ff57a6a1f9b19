#!/usr/bin/env bash
# A Linux module that loads on every mainstream desktop distribution: it needs only libraries that
# all of them have under the same soname, no symbol version newer than the oldest system's glibc
# and GCC runtime libraries have, and it exports its format's entry points and nothing else. The
# release's modules, built on Debian 11, load on Debian 11, Ubuntu 20.04, RHEL 9 and everything
# newer (glibc 2.31, GCC 10); a build on Debian 12 itself on Ubuntu 22.04, Debian 12, Fedora 36
# and newer (--built-on debian12: glibc 2.35, GCC 12); one on Debian 13 on Debian 13 and systems of
# its age (--built-on debian13: glibc 2.41, GCC 14).
#   portable-module.sh [--format VST3|LV2] [--built-on debian11|debian12|debian13] [--also-needs SONAME]... MODULE...
# --also-needs allows one more library (JUCE 8's font code needs fontconfig's).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

portable_libraries=(libc.so.6 libm.so.6 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1 libdl.so.2 libpthread.so.0
                    librt.so.1 libstdc++.so.6 libgcc_s.so.1 libfreetype.so.6 libz.so.1)

# The newest version of each kind that a module may ask for, by the system it was built on: glibc
# 2.31 (Debian 11, Ubuntu 20.04) and the C++ library and libgcc_s of GCC 10; or glibc 2.35 (Ubuntu
# 22.04) and GCC 12's.
declare -A newest_allowed=([GLIBC]=2.31 [GLIBCXX]=3.4.28 [CXXABI]=1.3.12 [GCC]=10.0.0)
floor="glibc 2.31, GCC 10"

format=VST3
while [ $# -gt 0 ]; do
    case $1 in
        --format)     format=${2:?--format needs VST3 or LV2}; shift 2 ;;
        --also-needs) portable_libraries+=("${2:?--also-needs needs a soname}"); shift 2 ;;
        --built-on)
            case ${2:-} in
                debian11) ;;
                debian12) newest_allowed=([GLIBC]=2.35 [GLIBCXX]=3.4.30 [CXXABI]=1.3.13 [GCC]=12.0.0) floor="glibc 2.35, GCC 12" ;;
                debian13) newest_allowed=([GLIBC]=2.41 [GLIBCXX]=3.4.33 [CXXABI]=1.3.15 [GCC]=14.0.0) floor="glibc 2.41, GCC 14" ;;
                *)        fail "--built-on takes debian11, debian12 or debian13, not '${2:-}'" ;;
            esac
            shift 2
            ;;
        *)            break ;;
    esac
done
[ $# -gt 0 ] || fail "usage: $0 [--format VST3|LV2] [--built-on debian11|debian12|debian13] [--also-needs SONAME]... MODULE..."

case $format in
    VST3) exports=(GetPluginFactory ModuleEntry ModuleExit) ;;
    LV2)  exports=(lv2_descriptor lv2ui_descriptor) ;; # the plug-in and its editor's UI
    *)    fail "no exports listed for the format $format" ;;
esac

# The newer of two versions in sort -V's order.
newer_of() {
    printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1
}

for module in "$@"; do
    echo "=== portable Linux module ${module#"$top/"}"
    header=$(readelf -h "$module" 2>/dev/null) && grep -q 'Type: *DYN' <<<"$header" \
        || fail "$module is not a shared library"

    needed=$(readelf -d --wide "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    [ -n "$needed" ] || fail "$module needs no libraries at all, which cannot be right"
    for library in $needed; do
        [[ " ${portable_libraries[*]} " == *" $library "* ]] \
            || fail "$module needs $library, not one of the libraries that every distribution has under one name (${portable_libraries[*]})"
    done
    saw "NEEDED: $(paste -s -d ' ' <<<"$needed")"

    # Every version the module asks its libraries for (the loader refuses a module whose versions
    # the installed libraries lack), and the newest of each kind.
    versions=$(readelf -V --wide "$module" \
        | awk '/^Version needs section/ { inside = 1; next } /^Version .* section/ { inside = 0 }
               inside { for (i = 1; i < NF; i++) if ($i == "Name:") print $(i + 1) }')
    [ -n "$versions" ] || fail "$module asks for no symbol versions, which cannot be right"
    declare -A newest=()
    for name in $versions; do
        kind=${name%_*} number=${name##*_}
        [ -n "${newest_allowed[$kind]:-}" ] && [[ $number =~ ^[0-9]+(\.[0-9]+)*$ ]] \
            || fail "$module asks for the version $name, of no library known to be everywhere"
        [ "$(newer_of "$number" "${newest_allowed[$kind]}")" = "${newest_allowed[$kind]}" ] \
            || fail "$module asks for $name, newer than ${kind}_${newest_allowed[$kind]}"
        newest[$kind]=$(newer_of "$number" "${newest[$kind]:-0}")
    done
    summary=
    for kind in GLIBC GLIBCXX CXXABI GCC; do
        [ -z "${newest[$kind]:-}" ] || summary+="${kind}_${newest[$kind]} "
    done
    unset newest
    saw "newest versions asked for: $summary(allowed: $floor)"

    exported=$(nm -D --defined-only --format=posix "$module" | awk '{ print $1, $2 }' | LC_ALL=C sort)
    expected=$(printf '%s T\n' "${exports[@]}" | LC_ALL=C sort)
    [ "$exported" = "$expected" ] \
        || fail "$module exports $(wc -l <<<"$exported") symbols, not only the $format entry points: $(head -n 5 <<<"$exported" | tr '\n' ' ')"
    saw "exports: ${exports[*]}, nothing else"
done
