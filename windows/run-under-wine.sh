#!/usr/bin/env bash
# Runs a Windows program under Wine, headless: in a private 64-bit Wine prefix made on first use,
# without Wine's debug chatter and without its offer to install Mono or Gecko. Windows that the
# program opens go to the X display in DISPLAY (a virtual one in the test runs). When the program
# ends, or this script is interrupted, the last run using the prefix shuts its Wine server and
# Wine's helper processes down, so that nothing of Wine outlives the runs.
set -euo pipefail

export WINEPREFIX=${GLAZEWHEEL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/glazewheel-wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# Runs may share the prefix. Each holds its lock file: exclusively to make the prefix, shared while
# its program runs; whoever can take it exclusively at the end is the last one out.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"

program=
status=0

# After an ordinary end Wine's helpers are left to finish by themselves; after an interruption
# they are killed.
shut_down() {
    set +e
    [ -z "$program" ] || { kill -TERM "$program" 2>/dev/null; wait "$program" 2>/dev/null; }

    if flock -x -n 9; then
        [ -z "$program" ] || wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
    fi
}

interrupted() {
    status=$1
    exit "$status"
}

trap 'shut_down' EXIT
trap 'interrupted 129' HUP
trap 'interrupted 130' INT
trap 'interrupted 143' TERM

prefix_made() {
    [ -f "$WINEPREFIX/system.reg" ]
}

# A missing prefix is made under the exclusive lock, and looked for again there: another run may
# have made it while this one waited.
flock -s 9
if ! prefix_made; then
    flock -x 9
    if ! prefix_made; then
        wine wineboot --init >/dev/null 2>&1
        wineserver --wait
    fi
    flock -s 9
fi

# In the background, so that a signal reaches this script (and through it the program) at once.
wine "$@" &
program=$!
wait "$program" || status=$?
program=
exit "$status"
