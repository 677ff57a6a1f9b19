#!/bin/sh
# run-with-display.sh leaves no virtual X server, no test and no files behind: when the test
# passes, when it fails, when the script is interrupted or terminated (which also ends what the
# test started), and when it is killed outright once the test has started (then what the test
# started is left to the test).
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

# A process that has ended but not been waited for (its parent gone first) counts as gone.
running() {   # pid
    state=$(ps -o stat= -p "$1") && [ "${state#Z}" = "$state" ]
}

gone_within() {   # pid, seconds
    for _ in $(seq 1 $(($2 * 20))); do
        running "$1" || return 0
        sleep 0.05
    done
    return 1
}

# case, signal to send (or "none"), exit status the test itself gives, expected status of the wrapper
for row in "passes none 0 0" "fails none 3 3" "interrupted INT 0 130" "terminated TERM 0 143" "killed KILL 0 137"; do
    set -- $row
    case=$1 signal=$2 own=$3 expected=$4
    rm -rf "$scratch/tmp" "$scratch/started" "$scratch/child"
    mkdir "$scratch/tmp"

    # A test that says it has started, then waits to be ended (or ends with its own status); one
    # that waits has started a program of its own.
    if [ "$signal" = none ]; then
        body="touch '$scratch/started'; sleep 1; exit $own"
    else
        body="sleep 30 & echo \$! > '$scratch/child'; touch '$scratch/started'; wait"
    fi

    # A command started in the background gets SIGINT ignored, which a shell cannot trap; a
    # terminal's interrupt reaches the wrapper with its default action, as here.
    env -u DISPLAY --default-signal=INT TMPDIR="$scratch/tmp" "$wrapper" sh -c "$body" &
    script=$!
    server=$(child_named "$script" Xvfb)
    [ -n "$server" ] || fail "no server started"
    test_program=
    child=

    if [ "$signal" != none ]; then
        test_program=$(child_named "$script" sh)
        child=$(cat "$scratch/child")
        kill -s "$signal" "$script"
    fi

    { wait "$script"; status=$?; } 2>/dev/null

    [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
    # After an outright kill the server and the test end because they were told to end with the
    # script; its files went before the test started.
    [ -z "$server" ] || gone_within "$server" 5 || { fail "the server is still running"; kill "$server"; }
    [ -z "$test_program" ] || gone_within "$test_program" 5 || { fail "the test program is still running"; kill "$test_program"; }
    [ -z "$(ls -A "$scratch/tmp")" ] || fail "files left: $(ls -A "$scratch/tmp")"

    if [ "$signal" = KILL ]; then
        kill "$child" 2>/dev/null
    elif [ -n "$child" ]; then
        gone_within "$child" 5 || { fail "what the test started is still running"; kill "$child"; }
    fi
done

[ "$failures" -eq 0 ] && echo "run-with-display.sh cleaned up after every case"
[ "$failures" -eq 0 ]
