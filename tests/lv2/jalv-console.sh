#!/usr/bin/env bash
# Debian's jalv, in its console form, hosts the plug-in on a JACK server of the test's own (the
# dummy back end, under a name no other run uses): it lists the four controls at their defaults,
# takes `set rate 2` and reads it back, lists the factory presets and applies one, after which
# the controls read its values. The values are the parameter table's and the preset table's,
# as the renderer lists them.
#   jalv-console.sh JALV JACKD JACK_WAIT LV2_BUNDLE RENDERER
set -euo pipefail

jalv=$1
jackd=$2
jack_wait=$3
lv2_bundle=$(cd "$4" && pwd -P)
render=$5
uri=https://quillfen.invalid/plugins/glazewheel

fail() { echo "jalv-console: $*" >&2; exit 1; }

scratch=$(mktemp -d)
server=
client=

clean_up() {
    [ -z "$client" ] || { kill "$client" 2>/dev/null; wait "$client" 2>/dev/null || true; }
    [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
    rm -rf "$scratch"
}
trap clean_up EXIT

# lilv sees this bundle alone; JACK's and jalv's files are the test's own.
mkdir "$scratch/lv2" "$scratch/home"
cp -R "$lv2_bundle" "$scratch/lv2/Glazewheel.lv2"
# No client starts a server of its own: the test starts the one it uses.
export LV2_PATH=$scratch/lv2 HOME=$scratch/home JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
export JACK_DEFAULT_SERVER="glazewheel-jalv-$$-$RANDOM"

"$jackd" --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 &
server=$!

"$jack_wait" -w -t 10 -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 || { cat "$scratch/jackd.log" >&2; fail "the JACK server did not start"; }

# Its output line by line, as on a terminal (it writes through C's stdio).
coproc JALV { exec stdbuf -oL "$jalv" -x -n "glazewheel-test" "$uri" 2>&1; }
client=$JALV_PID
exec {to_jalv}>&"${JALV[1]}" {from_jalv}<&"${JALV[0]}"
transcript=$scratch/jalv.log

# Reads jalv's output until a line matches the pattern (an extended regular expression), within 10 s.
expect() {
    local line
    while IFS= read -r -t 10 line <&"$from_jalv"; do
        printf '%s\n' "$line" >>"$transcript"
        [[ $line =~ $1 ]] && return 0
    done
    cat "$transcript" >&2
    fail "jalv did not print a line matching '$1'"
}

say() { printf '%s\n' "$1" >&"$to_jalv"; }

# The four controls at their defaults, in the ports' order, as jalv lists them when it starts.
defaults=$("$render" --list | sed -n 's/^ *\(rate\|depth\|feedback\|mix\) .*default \([-0-9.]*\).*/\1 \2/p')
[ "$(wc -l <<<"$defaults")" -eq 4 ] || fail "the renderer lists no defaults of the four parameters: $defaults"

# rate = 0.280000: jalv's form of a value, six decimals.
shown() { printf '%s = %.6f' "$1" "$2"; }

while read -r symbol value; do
    expect "^(> )?$(shown "$symbol" "$value")\$"
done <<<"$defaults"

say "set rate 2"
expect "^(> )?$(shown rate 2)\$"
say "controls"
expect "^(> )?$(shown rate 2)\$"
echo "jalv: set rate 2 taken and read back"

# A factory preset by its URI, as jalv lists them: the controls read its values.
say "presets"
expect "^(> )?$uri:presets/glacier-jet \\(Glacier Jet\\)\$"
preset=$("$render" --list-presets | sed -n 's/^Glacier Jet: *--rate \([^ ]*\) --depth \([^ ]*\) --feedback \([^ ]*\) --mix \([^ ]*\)$/\1 \2 \3 \4/p')
read -r rate depth feedback mix <<<"$preset"
[ -n "$mix" ] || fail "the renderer lists no values of Glacier Jet"
say "preset $uri:presets/glacier-jet"
say "controls"

for pair in "rate $rate" "depth $depth" "feedback $feedback" "mix $mix"; do
    read -r symbol value <<<"$pair"
    expect "^(> )?$(shown "$symbol" "$value")\$"
done

echo "jalv: the preset Glacier Jet sets the controls to $rate, $depth, $feedback and $mix"
exec {to_jalv}>&-
