#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced inside the VM by updater-over-alsa.sh after update-rows.sh: the terminal updater
# q5v-update against q5v-emulator, with no display, one update a call (cli_update).

cli=$(find "$build" -name q5v-update -type f -perm -u+x 2>/dev/null | head -n 1)
[ -n "$cli" ] || fail "no q5v-update in $build"

# One update through the terminal updater, the port chosen by its name, as a user types it.
# Leaves the program's output in $out/<name>-cli.log and in $shown, its status in
# $cli_status and the emulator's in $emulator_status. With $during_update set, calls that
# function with the run's name once the program runs.
cli_update() {
    local name="$1" port="$2"
    shift 2
    start_emulator "$name" "$@"
    env -u DISPLAY "$cli" --port "$port" >"$out/$name-cli.log" 2>&1 &
    local updater_pid=$!
    [ -z "${executed_marker:-}" ] || touch "$executed_marker"
    [ -z "${during_update:-}" ] || "$during_update" "$name"
    cli_status=0
    wait "$updater_pid" || cli_status=$?
    shown=$(cat "$out/$name-cli.log")
    echo "$name: q5v-update ended with status $cli_status: $(grep -E '^(Version update completed!|Time out error|This updater holds)' "$out/$name-cli.log" | head -n 1)"
    # A device whose update did not end waits for one; it has said what it saw.
    [ "$cli_status" -eq 0 ] || kill "$emulator_pid" 2>/dev/null || true
    emulator_status=0
    wait "$emulator_pid" || emulator_status=$?
    tail -n 3 "$out/$name-emulator.log"
}

# The program's status and its last words: the box's text, exactly.
expect_cli_ending() {
    local name="$1" status="$2" text="$3"
    [ "$cli_status" -eq "$status" ] || fail "$name: status $cli_status, expected $status: $(tail -n 5 "$out/$name-cli.log")"
    grep -qxF "$text" "$out/$name-cli.log" || fail "$name: no line \"$text\": $(tail -n 5 "$out/$name-cli.log")"
}

# Waits until the program has reported packet $2 of 80 (a plain line per 10 packets).
wait_for_packets() {
    local name="$1" packets="$2"
    for _ in $(seq 1 600); do
        grep -q "^packets $packets/80" "$out/$name-cli.log" && return 0
        sleep 0.1
    done
    fail "$name: q5v-update never reported packet $packets: $(tail -n 3 "$out/$name-cli.log")"
}

# Ctrl-C once during the update: a warning, and the update goes on to its end. Later the
# terminal closes (as when an SSH session drops): two SIGHUPs 50 ms apart, bash's and the
# kernel's, which warn once and never stop it.
interrupt_once() {
    local name="$1"
    wait_for_packets "$name" 10
    kill -INT "$updater_pid"
    sleep 1
    kill -0 "$updater_pid" 2>/dev/null || fail "$name: one Ctrl-C ended the program"
    grep -qi "update mode" "$out/$name-cli.log" || fail "$name: no warning after Ctrl-C: $(tail -n 3 "$out/$name-cli.log")"
    wait_for_packets "$name" 20
    kill -HUP "$updater_pid"
    sleep 0.05
    kill -HUP "$updater_pid"
    sleep 1
    kill -0 "$updater_pid" 2>/dev/null || fail "$name: a closed terminal ended the program"
    [ "$(grep -c "terminal has gone away" "$out/$name-cli.log")" -eq 1 ] ||
        fail "$name: not one warning for two hangups: $(tail -n 3 "$out/$name-cli.log")"
}

# Ctrl-C twice within 5 s during the update: the program stops.
interrupt_twice() {
    local name="$1"
    wait_for_packets "$name" 10
    kill -INT "$updater_pid"
    sleep 1
    kill -INT "$updater_pid"
}

# Sends identity requests only, finds the one Q5v among the ports: the sequencer's own
# "Midi Through" (which sends every request back), snd-virmidi's ports (nothing behind
# them yet) and another maker's device, which answers the identity request as itself.
find_among_other_ports() {
    "$emulator" --name "Q5v Find" --keep-running >"$out/find-q5v.log" 2>&1 &
    local q5v_pid=$!
    "$emulator" --name "Other Maker" --keep-running --fault identify=41/4B >"$out/find-other.log" 2>&1 &
    local other_pid=$!
    for log in "$out/find-q5v.log" "$out/find-other.log"; do
        for _ in $(seq 1 100); do grep -q "ready" "$log" && break; sleep 0.2; done
        grep -q "ready" "$log" || fail "find: an emulator did not start: $(cat "$log")"
    done
    local status=0
    env -u DISPLAY "$cli" --find >"$out/find-cli.log" 2>&1 || status=$?
    kill "$q5v_pid" "$other_pid" 2>/dev/null || true
    wait "$q5v_pid" "$other_pid" 2>/dev/null || true
    cat "$out/find-cli.log"
    [ "$status" -eq 0 ] || fail "find: status $status"
    [ "$(grep -c '^found:' "$out/find-cli.log")" -eq 1 ] || fail "find: not exactly one Q5v found"
    grep -q '^found: input "Q5v Find" output "Q5v Find"' "$out/find-cli.log" || fail "find: the Q5v was not found"
    grep -q "identity request received" "$out/find-other.log" || fail "find: the other maker's device got no identity request"
    if grep -qE "version-up request|^packet |processed request" "$out/find-q5v.log" "$out/find-other.log"; then
        fail "find: something other than an identity request was sent"
    fi
}
