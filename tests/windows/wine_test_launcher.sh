#!/usr/bin/env bash
# ctest's emulator for the Windows build's test programs: runs one under wine.
#
# Now and then wine fails to start a process: it ends at once with an error status, before the
# program has printed a line (every test program prints as it starts). Such a start, and only
# such a start, is made once more. A program that printed anything has run, and its output and
# status are passed on as they are: a test that fails on its own fails at its first start.
#
# Usage: wine_test_launcher.sh <wine> <program> [arguments...]
set -uo pipefail

output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT

for start in first second; do
    "$@" > "$output" 2> "$errors"
    status=$?

    if [ "$status" -eq 0 ] || [ -s "$output" ] || [ -s "$errors" ]; then
        break
    fi

    echo "wine ended $2 at its ${start} start with status ${status}, before it printed anything" >&2
done

cat "$output"
cat "$errors" >&2
exit "$status"
