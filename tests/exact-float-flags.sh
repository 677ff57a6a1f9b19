#!/usr/bin/env bash
# Every C and C++ compilation of a build keeps the float arithmetic as written: -ffp-contract=off,
# so that no compiler fuses a multiply and an add into one rounding. x86-64's baseline has no fused
# multiply-add, so there it changes nothing; GCC contracts by default wherever the target has one
# (64-bit ARM), and the modules must compute the same bits on every architecture.
#   exact-float-flags.sh BUILD_DIR    (a Ninja build tree)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}

commands=$(ninja -C "$build" -t commands) || { echo "exact-float-flags: ninja cannot list the commands of $build" >&2; exit 1; }
compiles=$(grep -E ' -c [^ ]+\.(c|cc|cpp|cxx|mm?)( |$)' <<<"$commands" || true)
[ -n "$compiles" ] || { echo "exact-float-flags: $build compiles nothing" >&2; exit 1; }
loose=$(grep -v -e '-ffp-contract=off' <<<"$compiles" || true)
if [ -n "$loose" ]; then
    echo "exact-float-flags: $(wc -l <<<"$loose") of $(wc -l <<<"$compiles") compilations in $build lack -ffp-contract=off, the first:" >&2
    head -n 3 <<<"$loose" | sed -E 's/.* -c ([^ ]+).*/  \1/' >&2
    exit 1
fi
echo "exact-float-flags: all $(wc -l <<<"$compiles") compilations in $build have -ffp-contract=off"
