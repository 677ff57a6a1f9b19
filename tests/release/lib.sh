# shellcheck shell=bash
# Shared by the release tests (sourced): what each test saw is printed as it goes, and the first
# thing that is not as it should be stops the test.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
version=$(head -n 1 "$top/VERSION")
# shellcheck disable=SC2034 # for the tests that source this
name=Glazewheel-$version

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

saw() {
    echo "  saw: $*"
}

# The files of a folder, as paths relative to it (folders end in /), sorted.
tree_of() {
    (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n') | LC_ALL=C sort
}

# The layout of a release bundle on each platform, as tree_of lists it: bundle_layout MODULE
# ARCH_FOLDER... (the Linux bundle holds a module for each architecture).
bundle_layout() {
    local module=$1 arch_folder
    shift
    {
        printf 'Contents/\nContents/Resources/\nContents/Resources/LICENSE.txt\nContents/Resources/THIRD-PARTY-NOTICES.txt\n'
        for arch_folder in "$@"; do
            printf 'Contents/%s/\nContents/%s/%s\n' "$arch_folder" "$arch_folder" "$module"
        done
    } | LC_ALL=C sort
}

# Runs a command, showing what it printed only when it fails.
quietly() {
    local output status=0
    output=$("$@" 2>&1) || status=$?
    [ $status -eq 0 ] || printf '%s\n' "$output" >&2
    return $status
}

# Runs a module-level test program against a module, with an X display for the editor's tests;
# prints GoogleTest's summary, and the whole output when a test fails.
module_tests() {
    local log status=0
    log=$(mktemp)
    "$top/tests/run-with-display.sh" "$@" --gtest_brief=1 >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        cat "$log" >&2
    else
        grep -E '^\[ +(PASSED|SKIPPED|FAILED) +\]' "$log" | sed 's/^/    /'
    fi
    rm -f "$log"
    return $status
}
