#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside the VM for scripts/bench --system: whole updates of the shipped q5v-updater
# over the kernel's ALSA sequencer, timed from "Execute" to the box, one after the other,
# to a program's port,
# to a DIN-speed device behind snd-virmidi and to a DIN-speed USB-MIDI device; and the
# project's minimal stop-and-wait sender to the program's port, the yardstick for it; then
# how large a burst of notes before an answer the updater's input survives, and how long
# q5v-update waits for an answer (wait-lengths.sh), with another build's too when given.
# Writes the table rows to <folder>/rows.md.
#   bench-over-alsa.sh <build dir> <firmware image> <folder for logs and the rows>
#                      [<another build's q5v-update> <a name for that build>]
set -euo pipefail

build="$1"
image="$2"
out="$3"
before="${4:-}"
before_name="${5:-another build}"
source "$(dirname "${BASH_SOURCE[0]}")/update-rows.sh"
sender="$build/bin/q5v-minimal-sender"
minimal_runs=5
wire_bytes_per_second=3125

# The sequencer address (client:port) of the port named $2 in `aconnect $1` (-i sources,
# -o destinations).
port_address() {
    aconnect "$1" | awk -v want="$2" '
        /^client / { client = $2; sub(/:$/, "", client); next }
        /^ +[0-9]+ / {
            name = $0; sub(/^ +[0-9]+ \047/, "", name); sub(/ *\047.*$/, "", name)
            if (name == want) { print client ":" $1; exit }
        }'
}

# One run of the minimal sender against a fresh emulator that checks every packet;
# prints "seconds bytes".
minimal_run() {
    local log="$out/minimal-$1-emulator.log" emulator_pid result
    "$emulator" --timeout 120 --expect "$image" >"$log" 2>&1 &
    emulator_pid=$!
    q5v_poll_within 200 grep -q "ready" "$log" || fail "the emulator did not start: $(cat "$log")"
    result=$(timeout 60 "$sender" "$(port_address -o "Q5v Emulator")" "$(port_address -i "Q5v Emulator")") \
        || fail "the minimal sender failed: $result"
    wait "$emulator_pid" || fail "the minimal sender's update does not equal the image: $(tail -n 3 "$log")"
    # "83 requests, 376018 bytes in 1.771 s"
    awk '{ print $6, $3 }' <<<"$result"
}

timed_update() {
    local name="$1"
    shift
    run_update "$name" "" "$@"
    grep -q "Version update completed" <<<"$shown" || fail "$name: the box reads \"$shown\""
    [ "$emulator_status" -eq 0 ] || fail "$name: the device's flash does not equal the image"
    echo "$update_seconds" >"$out/$name.seconds"
}

Q5V_XVFB_WAIT=120 q5v_start_xvfb

: >"$out/minimal.txt"
for run in $(seq 1 "$minimal_runs"); do
    minimal_run "$run" >>"$out/minimal.txt"
done
minimal_seconds=$(sort -n "$out/minimal.txt" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
request_bytes=$(awk 'NR == 1 { print $2 }' "$out/minimal.txt")
echo "minimal sender: median $minimal_seconds s of $minimal_runs, $request_bytes bytes a whole update"

make_usb_midi_device q5v-din "Q5v USB DIN" 9
# One at a time: side by side, each would take CPU from the others in this small VM.
timed_update software-port "Q5v Emulator"
timed_update virmidi-din "VirMIDI 0-0" --rawmidi /dev/snd/midiC0D0
timed_update usb-din "Q5v USB DIN MIDI 1" --rawmidi /dev/snd/midiC9D0

# The floor: every request's bytes at the wire rate, and the end request's hold of one
# data packet's time.
packet_bytes=4700
floor=$(awk -v b="$request_bytes" -v p="$packet_bytes" -v r="$wire_bytes_per_second" 'BEGIN { printf "%.2f", (b + p) / r }')
row() {
    local what="$1" seconds="$2" anchor="$3" anchor_text="$4" goal="$5"
    awk -v w="$what" -v s="$seconds" -v a="$anchor" -v t="$anchor_text" -v g="$goal" 'BEGIN {
        ratio = s / a
        printf "| %s | %.2f s, %.3f× %s | ≤ %s× | %s |\n", w, s, ratio, t, g, (ratio <= g ? "yes" : "**no**")
    }'
}
{
    row "Over ALSA (VM): whole update to a program's port (q5v-emulator), \"Execute\" to the box" \
        "$(cat "$out/software-port.seconds")" "$minimal_seconds" \
        "the minimal sender's $minimal_seconds s (median of $minimal_runs)" 3
    row "Over ALSA (VM): the same, to the same port, against the wire floor" \
        "$(cat "$out/software-port.seconds")" "$floor" "the wire floor of $floor s" 1.01
    row "Over ALSA (VM): whole update to a DIN-speed device behind snd-virmidi" \
        "$(cat "$out/virmidi-din.seconds")" "$floor" "the wire floor of $floor s" 1.01
    row "Over ALSA (VM): whole update to a DIN-speed USB-MIDI device (snd-usb-audio, gadget f_midi)" \
        "$(cat "$out/usb-din.seconds")" "$floor" "the wire floor of $floor s" 1.01
} >"$out/rows.md"
"$here/burst-over-alsa.sh" "$build" "$out"
cat "$out/burst-rows.md" >>"$out/rows.md"
wait_options=()
[ -z "$before" ] || wait_options=(--before "$before" --before-name "$before_name")
"$here/wait-lengths.sh" "$build" "$out" "${wait_options[@]}"
cat "$out/wait-rows.md" >>"$out/rows.md"
cat "$out/rows.md"
