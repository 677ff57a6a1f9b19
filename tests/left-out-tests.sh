#!/usr/bin/env bash
# No test of a build tree can vanish without a word: each test that a configuration may leave out
# is either defined or listed, with its reason, in the tree's left-out-tests.txt, and the test
# command's summary (its note_left_out, taken from scripts/test.sh) names each one listed.
#   left-out-tests.sh BUILD_TREE
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tree=$(realpath "${1:?usage: $0 BUILD_TREE}")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The tests whose definition depends on the machine or the configuration.
conditional=(ardour_presets lv2file_presets lv2_command_line_controls jalv_console audacity_effect vst3_validator render_tests
             module_portability lv2_portability)

list=$tree/left-out-tests.txt
[ -f "$list" ] || fail "CMake wrote no $list"
defined=$(ctest --test-dir "$tree" -N | sed -n 's/^ *Test *#[0-9]*: //p')

for test in "${conditional[@]}"; do
    left_out=$(grep -c "^$test|" "$list" || true)
    is_defined=$(grep -cx "$test" <<<"$defined" || true)
    [ $((left_out + is_defined)) -eq 1 ] || fail "$test is defined $is_defined times and left out $left_out times"
    [ "$left_out" -eq 0 ] || grep -q "^$test|[a-z0-9]*|..*" "$list" || fail "$test is left out without a label or a reason"
done

# The summary's own reading of the list, for a lane named "lane" whose tree is this one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/build"
ln -s "$tree" "$scratch/build/lane"
summary=$(
    outcome() { echo "$*"; }
    eval "$(sed -n '/^note_left_out() {$/,/^}$/p' "$top/scripts/test.sh")"
    declare -F note_left_out >/dev/null || fail "scripts/test.sh has no note_left_out"
    cd "$scratch" && note_left_out lane
)
expected=$(while IFS='|' read -r test label why; do echo "skipped $test in lane: $why"; done < "$list")
[ "$summary" = "$expected" ] || fail "the summary says '$summary', not '$expected'"
echo "  saw: of ${#conditional[@]} tests that may be left out, $(grep -c . "$list" || true) are, each named in the summary with its reason"
