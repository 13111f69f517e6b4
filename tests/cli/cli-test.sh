#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built q5v-update as a user starts it, with no display: its usage, a refused option,
# the port list and a port name where this machine has no MIDI service (natively), or
# where the system's service has no ports (under wine).
#   cli-test.sh <case> <path to q5v-update> [program that starts it, e.g. wine64]
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

case_name="$1"
program="$2"
launcher=("${@:3}")

scratch=$(mktemp -d)
q5v_at_exit 'rm -rf "$scratch"'

# Runs the program with the arguments given, without a display where it runs natively;
# leaves its status in $status, its stdout in out and its own stderr lines (not wine's or
# ALSA's) in err, without the carriage returns of Windows line ends.
run() {
    status=0
    if [ "${#launcher[@]}" -eq 0 ]; then
        timeout 60 env -u DISPLAY "$program" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
    else
        timeout 120 "${launcher[@]}" "$program" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    fi
    [ "$status" -ne 124 ] || fail "$*: did not end within the time limit"
    tr -d '\r' <"$scratch/out" >"$scratch/out.txt"
    tr -d '\r' <"$scratch/err" | { grep '^q5v-update' || true; } >"$scratch/err.txt"
    out=$(<"$scratch/out.txt")
    err=$(<"$scratch/err.txt")
}

expect_status() {
    [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1 (stdout: $out; stderr: $(cat "$scratch/err"))"
}

# Where there is a MIDI service the ports are not known here; 125 is CTest's skip.
skip_where_midi() {
    if [ "${#launcher[@]}" -eq 0 ] && [ -e /dev/snd/seq ]; then
        skip "this machine has a MIDI service"
    fi
}

# Natively here there is no sequencer: the option ends with the no-service status and line.
expect_no_midi_service() {
    expect_status 4 "$1"
    [ "$err" = "q5v-update: this computer has no MIDI service (no ALSA sequencer at /dev/snd/seq)" ] ||
        fail "$1: stderr \"$err\""
}

case "$case_name" in
    help)
        for arguments in --help -h "--port x --help" --version -V; do
            # shellcheck disable=SC2086 # one argument per word
            run $arguments
            expect_status 0 "$arguments"
            [ -z "$err" ] || fail "$arguments: stderr \"$err\""
        done
        run --help
        [ "$(head -n 1 "$scratch/out.txt")" = "Usage: q5v-update --port PORT | --in PORT --out PORT | --auto   [--verbose | --quiet] [--json]" ] ||
            fail "--help began with \"$(head -n 1 "$scratch/out.txt")\""
        for status_word in "Exit status" 130 "SIGTERM"; do
            grep -qF "$status_word" "$scratch/out.txt" || fail "--help does not mention $status_word"
        done
        run --version
        grep -qx "q5v-update [0-9.]*: Q5v System 1.20 Updater, for a terminal" "$scratch/out.txt" || fail "--version: $out"
        grep -q "^Built-in firmware image: 327680 bytes, CRC-32 0x[0-9a-f]\{8\}, " "$scratch/out.txt" || fail "--version: $out"
        ;;

    unknown-option)
        run --port x --bogus
        expect_status 2 "--bogus"
        [ "$err" = "q5v-update: unknown option --bogus (see --help)" ] || fail "--bogus: stderr \"$err\""
        [ -z "$out" ] || fail "--bogus: stdout \"$out\""
        run
        expect_status 2 "no arguments"
        [[ "$err" == "q5v-update: nothing to do: "* ]] || fail "no arguments: stderr \"$err\""
        ;;

    list-without-midi)
        skip_where_midi
        run --list
        if [ "${#launcher[@]}" -eq 0 ]; then
            expect_no_midi_service "--list"
        else
            expect_status 0 "--list"
            grep -qx "q5v-update: there are no MIDI input ports" "$scratch/err.txt" &&
                grep -qx "q5v-update: there are no MIDI output ports" "$scratch/err.txt" || fail "--list: stderr \"$err\""
        fi
        [ -z "$out" ] || fail "--list listed ports where there are none: $out"
        ;;

    port-not-found)
        skip_where_midi
        run --port "Q5v Emulator"
        if [ "${#launcher[@]}" -eq 0 ]; then
            expect_no_midi_service "--port"
        else
            expect_status 2 "--port"
            grep -qxF 'q5v-update: no input port matches "Q5v Emulator"; there are no input ports' "$scratch/err.txt" &&
                grep -qxF 'q5v-update: no output port matches "Q5v Emulator"; there are no output ports' "$scratch/err.txt" ||
                fail "--port: stderr \"$err\""
        fi
        [ -z "$out" ] || fail "--port: stdout \"$out\""
        ;;

    *)
        fail "unknown case $case_name"
        ;;
esac

echo "PASS: $case_name"
