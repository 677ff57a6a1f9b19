#!/bin/sh
# Runs a test that needs an X display: on the one in DISPLAY if there is one, otherwise on a
# private virtual server. The server picks a free display number itself (-displayfd), so tests
# running in parallel never race for one. The server and its files go when this script does, also
# when it is interrupted, and an interruption ends the test with everything it started; the server
# and the test are told to end with this script even if it is killed outright.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

dir=$(mktemp -d) || exit 1
server=
command=
status=1

# The test's process group, or the test alone if it has not made its session yet.
end_test() {
    kill -s TERM -- "-$command" 2>/dev/null || kill -s TERM "$command" 2>/dev/null
}

clean_up() {
    [ -z "$command" ] || end_test
    [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
    rm -rf "$dir"
}

# An interruption ends the test and its process group first, then the EXIT trap cleans up.
interrupted() {
    status=$1
    [ -z "$command" ] || end_test
    exit "$status"
}

trap 'clean_up' EXIT
trap 'interrupted 129' HUP
trap 'interrupted 130' INT
trap 'interrupted 143' TERM

parent_death=
command -v setpriv >/dev/null 2>&1 && parent_death="setpriv --pdeathsig TERM --"
$parent_death Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$dir/display" 2>"$dir/log" &
server=$!

for _ in $(seq 1 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done

display=:$(head -n 1 "$dir/display" 2>/dev/null)
if [ "$display" = : ] || ! DISPLAY=$display xdpyinfo >/dev/null 2>&1; then
    echo "run-with-display: the virtual X server did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi

# The server has said all this script reads from it; its files go now, so that even an outright
# kill leaves none behind.
rm -rf "$dir"

# In the background, so that a signal reaches this script (and through it the test) at once. In a
# session of its own (its process ID names its process group), so that this script can end all
# that the test started: a test that runs others, such as the test command, ends with them.
DISPLAY=$display $parent_death setsid "$@" &
command=$!
wait "$command"
status=$?
command=
exit "$status"
