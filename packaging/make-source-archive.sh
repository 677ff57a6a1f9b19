#!/usr/bin/env bash
# The source archive of a commit: every file that the commit holds, and nothing else (not what the
# checkout has besides), under Glazewheel-<version>/, as git archive makes it: its timestamps
# are the commit's, its modes 0644 and 0755, and the commit's ID is in its header. OUTPUT must not
# be there yet.
#   make-source-archive.sh COMMIT OUTPUT
set -euo pipefail
# shellcheck source=packaging/lib.sh
source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 COMMIT OUTPUT" >&2; exit 2; }
commit=$1 output=$2

git -C "$top" rev-parse --quiet --verify "$commit^{commit}" >/dev/null || fail "$commit is not a commit of $top"
need_new_output "$output"
# The same bytes whatever the caller's git settings: modes, line ends and compression fixed here.
git -C "$top" -c tar.umask=022 -c core.autocrlf=false -c core.eol=lf \
    archive --format=tar --prefix="$name/" "$commit" | gzip -9n > "$output"
[ -s "$output" ] || fail "no $output was written"
