#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The q5v-emulator tool's command line, run as a user runs it: what --help lists, which
# options it takes, and how it refuses bad ones (status 3 and one line saying why).
#   options-test.sh help|accepts|rejects <q5v-emulator>
# Every run here stops before the tool opens a port: either at the bad option, or, for the
# good ones, at a raw MIDI device that does not exist (status 4), so nothing waits for MIDI.
set -euo pipefail

[ "$#" -eq 2 ] || { echo "usage: $0 help|accepts|rejects <q5v-emulator>" >&2; exit 2; }
case_name=$1
emulator=$2
[ -x "$emulator" ] || { echo "FAIL: no program at $emulator" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
missing_device="$scratch/no-such-midi-device"

fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

# Every option the tool has, with a value it must accept ("" for the flags).
declare -A good_value=(
    [--expect]="$scratch/image.bin"
    [--name]="Test Port"
    [--rawmidi]="$missing_device"
    [--timeout]=30
    [--keep-running]=""
    [--full-speed]=""
    [--revision]=EMU1
    [--silent]=""
    [--fault]="versionup=0B@20+notes:5"
    [--noise]="notes,clock,burst=3"
    [--din]=""
    [--flash-write-ms]=2.5
    [--reply-delay-ms]=0
    [--help]=""
)
head -c 327680 /dev/zero >"$scratch/image.bin"

# Runs the tool; leaves its status in $status, its output in $scratch/out and $scratch/err.
run() {
    status=0
    timeout 30 "$emulator" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    [ "$status" -ne 124 ] || fail "q5v-emulator $* did not end within 30 s"
}

case "$case_name" in
help)
    for spelling in --help -h "--name X --help" "--bogus --help"; do
        # shellcheck disable=SC2086 # the spellings are word lists
        run $spelling
        [ "$status" -eq 0 ] || fail "q5v-emulator $spelling exits $status, not 0"
        grep -q '^Usage: q5v-emulator \[options\]$' "$scratch/out" || fail "q5v-emulator $spelling prints no usage"
        [ ! -s "$scratch/err" ] || fail "q5v-emulator $spelling writes to stderr: $(cat "$scratch/err")"
    done
    ok "--help and -h print the usage on stdout and exit 0, wherever they stand"

    # The options the help lists are exactly the ones this test knows the tool has.
    run --help
    sed -n 's/^  \(--[a-z-]*\).*/\1/p' "$scratch/out" | sort >"$scratch/listed"
    printf '%s\n' "${!good_value[@]}" | sort >"$scratch/known"
    diff -u "$scratch/known" "$scratch/listed" >&2 || fail "--help lists other options than the tool has (- not listed, + unknown here)"
    for code in 0 1 2 3 4 5; do
        grep -qE "(^|[ ,])$code " "$scratch/out" || fail "--help does not explain exit status $code"
    done
    ok "--help lists every option ($(tr '\n' ' ' <"$scratch/listed")) and every exit status"
    ;;

accepts)
    # Each option alone and with its value attached by "=", then all of them at once.
    for option in "${!good_value[@]}"; do
        [ "$option" = --help ] && continue
        value=${good_value[$option]}
        spellings=("$option")
        [ -z "$value" ] || spellings=("$option $value" "$option=$value")
        for spelling in "${spellings[@]}"; do
            if [ -z "$value" ]; then set -- "$option"
            elif [ "$spelling" = "$option=$value" ]; then set -- "$option=$value"
            else set -- "$option" "$value"; fi
            [ "$option" = --rawmidi ] || set -- "$@" --rawmidi "$missing_device"
            run "$@"
            [ "$status" -eq 4 ] && grep -q "cannot open the raw MIDI device $missing_device" "$scratch/err" \
                || fail "q5v-emulator $* was not taken (status $status): $(cat "$scratch/err")"
        done
    done
    all=()
    for option in "${!good_value[@]}"; do
        [ "$option" = --help ] && continue
        all+=("$option")
        [ -z "${good_value[$option]}" ] || all+=("${good_value[$option]}")
    done
    run "${all[@]}"
    [ "$status" -eq 4 ] || fail "all options at once were not taken (status $status): $(cat "$scratch/err")"
    ok "every option is taken, as --option VALUE and --option=VALUE, alone and all together"
    ;;

rejects)
    # Arguments, then the start of the one line on stderr that must say what is wrong.
    bad_cases=(
        "--bogus|unknown option --bogus"
        "stray|unknown option stray"
        "-x|unknown option -x"
        "--name|--name needs a value"
        "--expect=|--expect needs a value"
        "--timeout --din|--timeout needs a value"
        "--din=yes|--din takes no value"
        "--keep-running=1|--keep-running takes no value"
        "--timeout soon|bad seconds: soon"
        "--timeout -1|bad seconds: -1"
        "--fault versionup|a fault is STEP=ANSWERS"
        "--fault packet:80=00|packet index must be 0 to 79"
        "--fault later=00|unknown step: later"
        "--fault packet=00+notes:0|notes before an answer must be 1 to 100000"
        "--noise loud|unknown noise: loud"
        "--revision EMU|a software revision is exactly 4 printable ASCII characters"
        "--flash-write-ms -5|bad milliseconds: -5"
        "--reply-delay-ms=soon|bad milliseconds: soon"
    )
    for bad_case in "${bad_cases[@]}"; do
        arguments=${bad_case%%|*}
        message=${bad_case#*|}
        # shellcheck disable=SC2086 # the arguments are a word list
        run $arguments --rawmidi "$missing_device"
        [ "$status" -eq 3 ] || fail "q5v-emulator $arguments exits $status, not 3: $(cat "$scratch/err")"
        [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "q5v-emulator $arguments: not one line on stderr: $(cat "$scratch/err")"
        grep -qF "q5v-emulator: $message" "$scratch/err" && grep -qF "(see --help)" "$scratch/err" \
            || fail "q5v-emulator $arguments says '$(cat "$scratch/err")', expected 'q5v-emulator: $message ... (see --help)'"
        [ ! -s "$scratch/out" ] || fail "q5v-emulator $arguments printed on stdout: $(cat "$scratch/out")"
    done
    ok "${#bad_cases[@]} bad command lines end with status 3 and one line saying what is wrong"

    run --expect "$scratch/missing.bin" --rawmidi "$missing_device"
    [ "$status" -eq 3 ] && grep -qF "q5v-emulator: cannot read the image $scratch/missing.bin" "$scratch/err" \
        || fail "a missing --expect image gives status $status: $(cat "$scratch/err")"
    ok "an --expect image that cannot be read ends with status 3 before any port is opened"
    ;;

*) fail "unknown case $case_name" ;;
esac
echo "PASS: emulator options, $case_name"
