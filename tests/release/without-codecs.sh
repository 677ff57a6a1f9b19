#!/usr/bin/env bash
# The module loads, and the module tests pass against it, where the image codecs that Debian's
# JUCE links are missing: in a private mount namespace (unshare --mount, which needs root) an
# empty file lies over every copy of libjpeg.so.62 that the loader could find, as on a system
# whose libjpeg is libjpeg.so.8 (Ubuntu, Arch, openSUSE). libpng16.so.16 cannot be hidden so:
# FreeType, which the module needs, needs it itself on every distribution. So the loader reports
# what it loads and binds (LD_DEBUG), and libpng16.so.16 must have been loaded for FreeType
# alone, with none of the module's symbols bound to it or to libjpeg.
#   without-codecs.sh MODULE_TESTS MODULE
# Not as root it says that it did not run, and exits 77.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

if [ "${1:-}" = --in-namespace ]; then
    # Inside the namespace: every hidden file reads as empty, or the test would prove nothing.
    empty=$2 hidden=$3 log=$4
    shift 4
    while IFS= read -r file; do
        mount --bind "$empty" "$file" || fail "could not hide $file"
        [ ! -s "$file" ] || fail "$file is still readable after mounting an empty file over it"
    done <"$hidden"
    exec env LD_BIND_NOW=1 LD_DEBUG=files,bindings LD_DEBUG_OUTPUT="$log" "$@"
fi

program=$(realpath "${1:?usage: $0 MODULE_TESTS MODULE}")
module=$(realpath "${2:?usage: $0 MODULE_TESTS MODULE}")
echo "=== the module without the image codecs: ${2#"$top/"}"

if [ "$(id -u)" -ne 0 ]; then
    echo "  SKIPPED: did not run: hiding the codecs takes a mount namespace, which needs root (CI runs as root)"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/empty"

# Every file the loader could take for it: those its cache names, and any in the default folders.
soname=libjpeg.so.62
candidates=$(
    ldconfig -p | awk -v name="$soname" '$1 == name { print $NF }'
    for dir in /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu /lib64 /usr/lib64 /lib /usr/lib /usr/local/lib; do
        [ ! -e "$dir/$soname" ] || echo "$dir/$soname"
    done
)
for file in $candidates; do
    realpath -e "$file" || fail "cannot tell which file $file is"
done | LC_ALL=C sort -u >"$scratch/hidden"
saw "hidden behind an empty file: $(paste -s -d ' ' "$scratch/hidden" | grep . || echo "nothing: no $soname is installed")"

module_tests unshare --mount --propagation private -- "$(realpath "$0")" --in-namespace "$scratch/empty" \
    "$scratch/hidden" "$scratch/loader" "$program" "$module" \
    || fail "the module tests fail against $module with $soname hidden"
saw "the module tests pass against it with $soname hidden"

# What the loader did, in every process of the run.
cat "$scratch"/loader.* >"$scratch/loader" 2>/dev/null || fail "the loader wrote no report (LD_DEBUG)"
grep -F "binding file $module [" "$scratch/loader" >"$scratch/bindings" || fail "the loader's report has no binding of $module"
needers=$(sed -n 's/.*file=libpng16\.so\.16 \[[0-9]*\]; *needed by \([^ ]*\) .*/\1/p' "$scratch/loader" | LC_ALL=C sort -u)
[ -n "$needers" ] || fail "libpng16.so.16 was never loaded, so the test showed nothing about it (FreeType needs it)"
[ "$(xargs -n 1 basename <<<"$needers")" = libfreetype.so.6 ] \
    || fail "libpng16.so.16 was loaded for $(paste -s -d ' ' <<<"$needers"), not for FreeType alone"
! grep -q 'file=libjpeg\.' "$scratch/loader" || fail "something asked the loader for libjpeg: $(grep -m 1 'file=libjpeg\.' "$scratch/loader")"
bound=$(grep -m 1 -E '\] to [^ ]*lib(png|jpeg)' "$scratch/bindings" || true)
[ -z "$bound" ] || fail "the module binds to an image codec: $bound"
saw "the loader: libpng16.so.16 loaded only for libfreetype.so.6, libjpeg never asked for, no symbol of the module bound to either"
