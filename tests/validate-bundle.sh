#!/bin/sh
# Runs the VST3 SDK's validator on a bundle and passes when its only complaint is the one the
# plug-in's design fixes: its single programme has an empty name, which hosts and stored projects
# rely on. Usage: validate-bundle.sh VALIDATOR BUNDLE [validator options]
validator=$1; bundle=$(cd "$2" && pwd -P); shift 2
log=$(mktemp)
"$(dirname "$0")/run-with-display.sh" "$validator" "$@" "$bundle" > "$log" 2>&1
grep -E "^ *(Result|.*ERROR)" "$log" | sed 's/^ *//' | sort | uniq -c
errors=$(grep -c "ERROR" "$log")
expected=$(grep -c "ERROR: Programlist 000->Program 000: has no name" "$log")
result=$(grep -E "Result: [0-9]+ tests passed, 1 tests failed" "$log")
rm -f "$log"
[ "$errors" -eq 1 ] && [ "$expected" -eq 1 ] && [ -n "$result" ]
