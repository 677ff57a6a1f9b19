#!/bin/sh
# Runs a test that needs an X display: on the one in DISPLAY if there is one, otherwise on a
# private virtual server. The server picks a free display number itself (-displayfd), so tests
# running in parallel never race for one.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

dir=$(mktemp -d)
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$dir/display" 2>"$dir/log" &
server=$!

for _ in $(seq 1 200); do
    [ -s "$dir/display" ] && break
    sleep 0.05
done

if [ ! -s "$dir/display" ]; then
    echo "run-with-display: the virtual X server did not start:" >&2
    cat "$dir/log" >&2
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 1
fi

DISPLAY=":$(head -n 1 "$dir/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
