#!/bin/sh
# run-with-display.sh leaves no virtual X server, no test program and no files behind: when the
# test passes, when it fails, when the script is interrupted or terminated, and when it is killed
# outright once the test has started. And the test starts with SIGINT not ignored, so that a
# terminal's interrupt reaches it (and everything it runs) as it would without the script.
# Usage: display-clean-up.sh (from anywhere; it finds the script beside itself).
set -u
wrapper="$(cd "$(dirname "$0")" && pwd)/run-with-display.sh"
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL ($case): $*" >&2
    failures=$((failures + 1))
}

# A child of the wrapper by its name, once the test has started: its server, or its test program.
child_named() {   # wrapper pid, name
    for _ in $(seq 1 200); do
        [ -f "$scratch/started" ] && pgrep -P "$1" -x "$2" && return
        sleep 0.05
    done
}

gone_within() {   # pid, seconds
    for _ in $(seq 1 $(($2 * 20))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
    return 1
}

# case, signal to send (or "none"), exit status the test itself gives, expected status of the wrapper
for row in "passes none 0 0" "fails none 3 3" "interrupted INT 0 130" "terminated TERM 0 143" "killed KILL 0 137"; do
    set -- $row
    case=$1 signal=$2 own=$3 expected=$4
    rm -rf "$scratch/tmp" "$scratch/started"
    mkdir "$scratch/tmp"

    # A test that says it has started, then waits to be ended (or ends with its own status).
    if [ "$signal" = none ]; then
        body="touch '$scratch/started'; sleep 1; exit $own"
    else
        body="touch '$scratch/started'; exec sleep 30"
    fi

    # A command started in the background gets SIGINT ignored, which a shell cannot trap; a
    # terminal's interrupt reaches the wrapper with its default action, as here.
    env -u DISPLAY --default-signal=INT TMPDIR="$scratch/tmp" "$wrapper" sh -c "$body" &
    script=$!
    server=$(child_named "$script" Xvfb)
    [ -n "$server" ] || fail "no server started"
    test_program=

    if [ "$signal" != none ]; then
        test_program=$(child_named "$script" sleep)
        kill -s "$signal" "$script"
    fi

    { wait "$script"; status=$?; } 2>/dev/null

    [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
    # After an outright kill, the server and the test end because they were told to end with
    # the script; its files went before the test started.
    [ -z "$server" ] || gone_within "$server" 5 || { fail "the server is still running"; kill "$server"; }
    [ -z "$test_program" ] || gone_within "$test_program" 5 || { fail "the test program is still running"; kill "$test_program"; }
    [ -z "$(ls -A "$scratch/tmp")" ] || fail "files left: $(ls -A "$scratch/tmp")"
done

# The signals a test ignores from the start, as a mask; SIGINT is bit 1 (its number, 2, less one).
case="SIGINT not ignored"
mask=$(env -u DISPLAY --default-signal=INT TMPDIR="$scratch/tmp" "$wrapper" sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)
[ -n "$mask" ] || fail "no mask of ignored signals read"
[ -z "$mask" ] || [ $((0x$mask & 2)) -eq 0 ] || fail "the test starts with SIGINT ignored (mask $mask)"

[ "$failures" -eq 0 ] && echo "run-with-display.sh cleaned up after every case"
[ "$failures" -eq 0 ]
