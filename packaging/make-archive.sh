#!/usr/bin/env bash
# Packs everything in STAGE (the Linux or the Windows bundle folder, say) into OUTPUT, a .tar.gz or
# a .zip by its name, with the files in order, fixed owners and every timestamp SOURCE_DATE_EPOCH;
# OUTPUT must not be there yet.
#   make-archive.sh STAGE OUTPUT
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 STAGE OUTPUT" >&2; exit 2; }
stage=$1 output=$(realpath -m "$2")
need_epoch

mapfile -t folders < <(cd "$stage" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | sort)
[ ${#folders[@]} -gt 0 ] || fail "$stage is empty"
need_new_output "$output"

case $output in
    *.tar.gz)
        tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
            -cf - -C "$stage" "${folders[@]}" | gzip -9n > "$output"
        ;;
    *.zip)
        (cd "$stage" && find "${folders[@]}" | sort | zip -X -q -9 -@ "$output")
        ;;
    *)
        fail "$output is neither a .tar.gz nor a .zip"
        ;;
esac
[ -s "$output" ] || fail "no $output was written"
