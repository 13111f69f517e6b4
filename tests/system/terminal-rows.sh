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
    q5v_poll_within 600 grep -q "^packets $packets/80" "$out/$name-cli.log" && return 0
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

# The sequencer client of the program with process id $1, as aconnect lists it.
client_of_pid() {
    aconnect -l | sed -n "s/^client \([0-9]*\): .*pid=$1\]\$/\1/p" | head -n 1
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
        q5v_poll_within 200 grep -q "ready" "$log" || fail "find: an emulator did not start: $(cat "$log")"
    done
    local status=0 client
    client=$(client_of_pid "$q5v_pid")
    [ -n "$client" ] || fail "find: the Q5v's client is not in aconnect -l: $(aconnect -l)"
    env -u DISPLAY "$cli" --find >"$out/find-cli.log" 2>&1 || status=$?
    kill "$q5v_pid" "$other_pid" 2>/dev/null || true
    wait "$q5v_pid" "$other_pid" 2>/dev/null || true
    cat "$out/find-cli.log"
    [ "$status" -eq 0 ] || fail "find: status $status"
    [ "$(grep -c '^found:' "$out/find-cli.log")" -eq 1 ] || fail "find: not exactly one Q5v found"
    grep -qE "^found: input $client:[0-9]+ \"Q5v Find\" output $client:[0-9]+ \"Q5v Find\"" "$out/find-cli.log" \
        || fail "find: the Q5v was not found on its client $client's ports"
    grep -q "identity request received" "$out/find-other.log" || fail "find: the other maker's device got no identity request"
    if grep -qE "version-up request|^packet |processed request" "$out/find-q5v.log" "$out/find-other.log"; then
        fail "find: something other than an identity request was sent"
    fi
}

# Two devices behind identical interfaces: two emulators whose ports have one name, "Q5v
# Twin". --list gives each port's address; the name is refused with both addresses, and
# nothing is sent; then each is updated by its address alone, side by side, the first by
# its client's number, the second by its two ports' addresses as --list gives them.
twin_devices() {
    local names=(twin-by-client twin-by-ports) pids=() clients=() updaters=() i
    for i in 0 1; do
        start_emulator "${names[$i]}" --name "Q5v Twin"
        pids+=("$emulator_pid")
        clients+=("$(client_of_pid "$emulator_pid")")
        [ -n "${clients[$i]}" ] || fail "${names[$i]}: its client is not in aconnect -l: $(aconnect -l)"
    done
    echo "twins: clients ${clients[0]} and ${clients[1]}"
    [ "${clients[0]}" != "${clients[1]}" ] || fail "twins: both on client ${clients[0]}"

    env -u DISPLAY "$cli" --list >"$out/twin-list.log" 2>&1 || fail "twins: --list failed: $(cat "$out/twin-list.log")"
    local twin_lines
    twin_lines=$(grep -E '^(input|output): [0-9]+:[0-9]+ "Q5v Twin"$' "$out/twin-list.log" || true)
    [ "$(wc -l <<<"$twin_lines")" -eq 4 ] || fail "twins: not four addressed ports in --list: $(cat "$out/twin-list.log")"
    local input output
    input=$(sed -n "s/^input: \(${clients[1]}:[0-9]*\) \"Q5v Twin\"\$/\1/p" "$out/twin-list.log")
    output=$(sed -n "s/^output: \(${clients[1]}:[0-9]*\) \"Q5v Twin\"\$/\1/p" "$out/twin-list.log")
    [ -n "$input" ] && [ -n "$output" ] || fail "twins: client ${clients[1]}'s ports are not in --list: $(cat "$out/twin-list.log")"

    local status=0
    env -u DISPLAY "$cli" --port "Q5v Twin" >"$out/twin-shared-name-cli.log" 2>&1 || status=$?
    cat "$out/twin-shared-name-cli.log"
    [ "$status" -eq 2 ] || fail "twins: the shared name ended with status $status, expected 2"
    for i in 0 1; do
        grep -q "at ${clients[$i]}:[0-9]* and \|and ${clients[$i]}:[0-9]*; give the address" "$out/twin-shared-name-cli.log" \
            || fail "twins: the refusal does not give client ${clients[$i]}'s addresses"
        if grep -q "request received" "$out/${names[$i]}-emulator.log"; then
            fail "twins: the refused name sent ${names[$i]} a request"
        fi
    done

    local choices=("--port ${clients[0]}" "--in $input --out $output")
    for i in 0 1; do
        # shellcheck disable=SC2086 # the choice is two or four words
        ( ended=0
          env -u DISPLAY "$cli" ${choices[$i]} >"$out/${names[$i]}-cli.log" 2>&1 || ended=$?
          echo "$ended" >"$out/${names[$i]}-cli.status" ) &
        updaters+=($!)
    done
    [ -z "${executed_marker:-}" ] || touch "$executed_marker"

    for i in 0 1; do
        wait "${updaters[$i]}" || true
        cli_status=$(cat "$out/${names[$i]}-cli.status")
        shown=$(cat "$out/${names[$i]}-cli.log")
        echo "${names[$i]}: q5v-update ${choices[$i]} ended with status $cli_status"
        [ "$cli_status" -eq 0 ] || kill "${pids[$i]}" 2>/dev/null || true
        emulator_status=0
        wait "${pids[$i]}" || emulator_status=$?
        tail -n 3 "$out/${names[$i]}-emulator.log"
        grep -q "^Updating through input ${clients[$i]}:[0-9]* \"Q5v Twin\" and output ${clients[$i]}:[0-9]* " \
            "$out/${names[$i]}-cli.log" || fail "${names[$i]}: not updated through client ${clients[$i]}: $(head -n 2 "$out/${names[$i]}-cli.log")"
        expect_cli_completed "${names[$i]}"
    done
}

# --all over three devices on three kinds of path, at once: a program's port (q5v-emulator's
# own), a DIN-speed device behind snd-virmidi and a DIN-speed USB-MIDI device behind the
# gadget. Each must complete with its flash equal to the image. Then the slowest path alone,
# so that the two wall times (and the program's CPU, user and system) can be set side by
# side: $out/all-devices-figures.txt. Runs alone: --all would take any other row's device.
all_devices() {
    local names=(all-program all-virmidi all-usb-din) pids=() i
    start_emulator all-program --name "Q5v All"
    pids+=("$emulator_pid")
    start_emulator all-virmidi --rawmidi /dev/snd/midiC0D0
    pids+=("$emulator_pid")
    start_emulator all-usb-din --rawmidi /dev/snd/midiC9D0
    pids+=("$emulator_pid")

    local status=0 TIMEFORMAT='%R %U %S'
    { time env -u DISPLAY "$cli" --all >"$out/all-devices-cli.log" 2>&1 || status=$?; } 2>"$out/all-devices.time"
    cat "$out/all-devices-cli.log"
    [ "$status" -eq 0 ] || fail "all-devices: status $status, expected 0"
    [ "$(grep -c '^\[[0-9:]*/[0-9:]*\] Version update completed! ' "$out/all-devices-cli.log")" -eq 3 ] \
        || fail "all-devices: not three devices completed"
    grep -qx "every device completed: 3 of 3" "$out/all-devices-cli.log" || fail "all-devices: no line for all three"
    for i in 0 1 2; do
        emulator_status=0
        wait "${pids[$i]}" || emulator_status=$?
        tail -n 2 "$out/${names[$i]}-emulator.log"
        [ "$emulator_status" -eq 0 ] || fail "${names[$i]}: the device's flash does not equal the image (status $emulator_status)"
        grep -q "flash EQUALS" "$out/${names[$i]}-emulator.log" || fail "${names[$i]}: the device did not confirm the flash"
    done

    # The USB-MIDI gadget at DIN pace was the slowest path alone in every measurement so far.
    # Alone through --all as well, so that both times hold --find's second per output.
    start_emulator all-slowest-alone --rawmidi /dev/snd/midiC9D0
    status=0
    { time env -u DISPLAY "$cli" --all >"$out/all-slowest-alone-cli.log" 2>&1 || status=$?; } 2>"$out/all-slowest-alone.time"
    [ "$status" -eq 0 ] || fail "all-slowest-alone: status $status: $(tail -n 3 "$out/all-slowest-alone-cli.log")"
    grep -qx "every device completed: 1 of 1" "$out/all-slowest-alone-cli.log" \
        || fail "all-slowest-alone: $(tail -n 3 "$out/all-slowest-alone-cli.log")"
    emulator_status=0
    wait "$emulator_pid" || emulator_status=$?
    [ "$emulator_status" -eq 0 ] || fail "all-slowest-alone: the device's flash does not equal the image"

    local all alone
    read -r -a all <"$out/all-devices.time"
    read -r -a alone <"$out/all-slowest-alone.time"
    awk -v aw="${all[0]}" -v au="${all[1]}" -v as="${all[2]}" -v sw="${alone[0]}" -v su="${alone[1]}" -v ss="${alone[2]}" 'BEGIN {
        printf "all-devices: --all over 3 devices %.2f s wall, %.2f s CPU (user %.2f, system %.2f); ", aw, au + as, au, as
        printf "the slowest alone %.2f s wall, %.2f s CPU; wall %.3fx, CPU %.2fx\n", sw, su + ss, aw / sw, (au + as) / (su + ss)
    }' | tee "$out/all-devices-figures.txt"
}
