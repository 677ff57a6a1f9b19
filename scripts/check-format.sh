#!/usr/bin/env bash
# Checks that the project's own C and C++ sources are formatted as .clang-format says, with the
# clang-format that Debian 12 ships (another version may format differently). Lists every file
# that is not, and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format}
version=$("$formatter" --version)

case $version in
    *" version 14."*) ;;
    *) echo "check-format: needs clang-format 14 (Debian 12's), found: $version" >&2; exit 1 ;;
esac

mapfile -t sources < <(git ls-files -- '*.c' '*.cpp' '*.h')

if [ ${#sources[@]} -eq 0 ]; then
    echo "check-format: git lists no sources" >&2
    exit 1
fi

unformatted=()

for source in "${sources[@]}"; do
    "$formatter" --dry-run --Werror "$source" 2>/dev/null || unformatted+=("$source")
done

if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: not formatted as .clang-format says (run: clang-format -i FILE):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi

echo "check-format: ${#sources[@]} sources formatted as .clang-format says"
