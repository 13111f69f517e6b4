#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How CTest starts a Windows test program: under wine, as `wine PROGRAM ARGS...`.
#   run-under-wine.sh <wine> <program.exe> [arguments...]
# Many wine processes starting at once on one wineserver now and then fail to start the
# program at all ("Application could not be started ... ShellExecuteEx failed"). The
# program has not run then, so it is started again, up to three times; any other outcome,
# a test's failure among them, is passed on as it is.
set -uo pipefail

wine=$1
shift
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT

for attempt in 1 2 3; do
    "$wine" "$@" >"$output" 2>"$errors"
    status=$?
    cat "$output"
    cat "$errors" >&2
    # wine says so on either stream, depending on its version.
    if [ "$status" -eq 0 ] || ! grep -q "ShellExecuteEx failed" "$output" "$errors"; then
        exit "$status"
    fi
    echo "run-under-wine: wine could not start $1 (attempt $attempt); starting it again" >&2
    sleep 1
done
exit "$status"
