#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built q5v-emulator's command line as a user meets it; what it reads of each option is
# tested in-process (EmulatorCommandLine). Here: --help on stdout with status 0, a refusal
# with status 3 and one line on stderr, options that reach the device's end, and an --expect
# image that cannot be read. Every run stops before a port opens: at the bad option, or at a
# raw MIDI device that does not exist (status 4), so nothing waits for MIDI.
#   options-test.sh <q5v-emulator>
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

[ "$#" -eq 1 ] || { echo "usage: $0 <q5v-emulator>" >&2; exit 2; }
emulator=$1
[ -x "$emulator" ] || fail "no program at $emulator"

scratch=$(mktemp -d)
q5v_at_exit 'rm -rf "$scratch"'
missing_device="$scratch/no-such-midi-device"

# Runs the tool with the arguments after the expected status; fails unless it ends so, and
# leaves its output in $scratch/out and $scratch/err.
expect_status() {
    local expected="$1" status=0
    shift
    timeout 30 "$emulator" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    [ "$status" -eq "$expected" ] || fail "q5v-emulator $* exits $status, not $expected: $(cat "$scratch/err")"
}

expect_status 0 --name X --help
grep -q '^Usage: q5v-emulator \[options\]$' "$scratch/out" || fail "--help prints no usage"
[ ! -s "$scratch/err" ] || fail "--help writes to stderr: $(cat "$scratch/err")"
ok "--help prints the usage on stdout and exits 0"

expect_status 3 --timeout soon --rawmidi "$missing_device"
[ "$(cat "$scratch/err")" = "q5v-emulator: bad seconds: soon (see --help)" ] || fail "a bad value says: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "a bad value printed on stdout: $(cat "$scratch/out")"
ok "a bad option ends with status 3 and one line on stderr"

head -c 327680 /dev/zero >"$scratch/image.bin"
expect_status 4 --expect "$scratch/image.bin" --name "Test Port" --timeout=30 --keep-running --fault versionup=0B \
    --rawmidi "$missing_device"
grep -qF "cannot open the raw MIDI device $missing_device" "$scratch/err" || fail "the device's end says: $(cat "$scratch/err")"
ok "good options reach the device's end"

expect_status 3 --expect "$scratch/missing.bin" --rawmidi "$missing_device"
grep -qF "q5v-emulator: cannot read the image $scratch/missing.bin" "$scratch/err" || fail "a missing image says: $(cat "$scratch/err")"
ok "an --expect image that cannot be read ends with status 3 before any port is opened"
echo "PASS: emulator options"
