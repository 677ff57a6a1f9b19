#!/usr/bin/env bash
# Checks an LV2 bundle's data with Debian's lv2_validate (lv2-dev, which runs sord_validate from
# sordi) against the installed LV2 specifications: every Turtle file in the bundle, no errors and
# no warnings.
#   validate.sh path/to/Bundle.lv2
set -euo pipefail

bundle=${1:?usage: validate.sh path/to/Bundle.lv2}

for tool in lv2_validate sord_validate; do
    command -v "$tool" >/dev/null || { echo "validate.sh: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

shopt -s nullglob
files=("$bundle"/*.ttl)
[ ${#files[@]} -gt 0 ] || { echo "validate.sh: no Turtle files in $bundle" >&2; exit 1; }

status=0
output=$(lv2_validate "${files[@]}" 2>&1) || status=$?
printf '%s\n' "$output"

if [ $status -ne 0 ] || grep -Eq '^(error|warning):' <<<"$output" || ! grep -Eq '^Found 0 errors' <<<"$output"; then
    echo "validate.sh: lv2_validate found problems in $bundle (exit status $status)" >&2
    exit 1
fi
