#!/bin/sh
# Runs a test that needs an X display: on the one in DISPLAY if there is one, otherwise on a
# private virtual server.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" "$@"
