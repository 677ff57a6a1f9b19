#!/usr/bin/env bash
# Runs a Windows program under Wine, headless: in a private 64-bit Wine prefix made on first use,
# without Wine's debug chatter and without its offer to install Mono or Gecko. Windows that the
# program opens go to the X display in DISPLAY (a virtual one in the test runs).
set -euo pipefail

export WINEPREFIX=${GLAZEWHEEL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/glazewheel-wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# Parallel tests share the prefix, so only one of them may create it.
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9

    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wine wineboot --init >/dev/null 2>&1
        wineserver --wait
    fi
) 9>"$WINEPREFIX.lock"

exec wine "$@"
