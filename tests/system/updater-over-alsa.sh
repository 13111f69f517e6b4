#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside the VM (see vm-run.sh): the shipped q5v-updater and the q5v-emulator tool
# over the kernel's ALSA sequencer, driven as a user would with the mouse.
#   updater-over-alsa.sh <build dir> <firmware image> <folder for screenshots and logs>
set -euo pipefail

build="$1"
image="$2"
out="$3"
source "$(dirname "${BASH_SOURCE[0]}")/update-rows.sh"
Q5V_XVFB_WAIT=120 q5v_start_xvfb

# The refusals first, one at a time: each ends within seconds.

# The device refuses update mode.
run_update refused-0B "ERROR" "Q5v Emulator" --fault versionup=0B
grep -q "2-(2)" <<<"$shown" || fail "refused-0B: the box reads \"$shown\", expected Time out error. 2-(2)"

# 0xFF is the System Reset status byte on a real MIDI wire: the sequencer splits it out of
# the answer, so the refusal arrives as a reset and a SysEx without its code. The updater
# reads the two together as the code.
run_update refused-FF "ERROR" "Q5v Emulator" --fault versionup=FF
grep -q "2-(1)" <<<"$shown" || fail "refused-FF: the box reads \"$shown\", expected Time out error. 2-(1)"

# The same refusal of packet 3 from a device behind a MIDI merge: every request comes back
# (a data packet's byte 5 is 00, like an acknowledgement), and another maker's message with
# 00 at byte 5 comes just before every answer. Neither may count as the device's answer.
run_update packet-refused-FF "ERROR" "Q5v Emulator" --fault packet:3=FF --noise echo,foreign
grep -q "3-(1)" <<<"$shown" || fail "packet-refused-FF: the box reads \"$shown\", expected Time out error. 3-(1)"

# A burst of notes at full speed just before packet 10's answer, while the updater's reader
# is held up (the process stopped, as a loaded machine may hold it), so that the burst
# meets the input queue alone: the answer comes 2 s after the packet, and the updater is
# stopped from the moment the device has the packet until the burst is long through.
hold_up_reader() {
    local name="$1" log="$out/$1-emulator.log"
    for _ in $(seq 1 600); do grep -q "packet 11/80" "$log" && break; sleep 0.1; done
    grep -q "packet 11/80" "$log" || fail "$name: packet 10 never reached the device"
    kill -STOP "$updater_pid"
    sleep 8
    kill -CONT "$updater_pid"
    echo "$name: the updater was stopped while the burst and the answer came"
}

# 10000 notes are more than the largest queue the kernel allows: it drops what was queued,
# the answer too, and reports the overflow on the next read. Nothing is taken for the
# answer, and the packet the device accepted times out: never a success.
during_update=hold_up_reader run_update burst-10000 "ERROR" "Q5v Emulator" --fault "packet:10=00@2000+notes:10000"
grep -q "3-(-1)" <<<"$shown" || fail "burst-10000: the box reads \"$shown\", expected Time out error. 3-(-1)"
grep -q "packet 11/80" "$out/burst-10000-emulator.log" || fail "burst-10000: the device never accepted packet 10"

# Built with the placeholder, the updater sends nothing past the identity reply to a device
# that is not an emulator (software revision other than EMU0).
if cmp -s "$image" "$here/../../firmware-image/placeholder.bin"; then
    run_update placeholder-guard "ERROR" "Q5v Emulator" --revision 1.00
    grep -q "placeholder" <<<"$shown" || fail "placeholder-guard: the box reads \"$shown\""
    if grep -q "version-up request" "$out/placeholder-guard-emulator.log"; then
        fail "placeholder-guard: the updater asked the device for update mode"
    fi
else
    echo "placeholder-guard: skipped, this build embeds $image, not the placeholder"
fi

# The whole updates, each held to the wire rate (two minutes), side by side.

# A completed update: the box says so, and the device's flash equals the image, every
# packet whole. Leaves the device's log in $out/<row>-emulator.log.
expect_completed() {
    local name="$1"
    grep -q "Version update completed" <<<"$shown" || fail "$name: the box reads \"$shown\""
    grep -q "REJECTED" "$out/$name-emulator.log" && fail "$name: $(grep -m1 REJECTED "$out/$name-emulator.log")"
    [ "$emulator_status" -eq 0 ] || fail "$name: the device's flash does not equal the image (status $emulator_status)"
    grep -q "flash EQUALS" "$out/$name-emulator.log" || fail "$name: the device did not confirm the flash"
}

# A program's port (q5v-emulator's own), with a monitor on the updater's port that has
# stopped reading.
complete() {
    during_update=start_stalled_monitor after_update=end_stalled_monitor run_update complete "" "Q5v Emulator"
    expect_completed complete
}

# A device on a 5-pin DIN cable: the kernel's bridge to a raw MIDI port buffers 4096 bytes
# in front of a reader that takes 3125 bytes a second. Every 4700-byte packet must arrive whole.
din_device() {
    run_update din-device "" "VirMIDI 0-0" --rawmidi /dev/snd/midiC0D0
    expect_completed din-device
}

# A USB-MIDI class device, through snd-usb-audio: once reading as fast as USB delivers,
# once at the DIN rate behind the gadget's 4096-byte buffer, which only the updater's
# pacing keeps from overflowing.
make_usb_midi_device q5v-fast "Q5v USB Fast" 8
make_usb_midi_device q5v-din "Q5v USB DIN" 9
usb_device_full_speed() {
    run_update usb-full-speed "" "Q5v USB Fast MIDI 1" --rawmidi /dev/snd/midiC8D0 --full-speed
    expect_completed usb-full-speed
}
usb_device_din() {
    run_update usb-din "" "Q5v USB DIN MIDI 1" --rawmidi /dev/snd/midiC9D0
    expect_completed usb-din
}

# 1900 notes and the answer fit the input's queue even with nothing reading it: the update
# goes on. (The kernel's default queue, 200 events, lost the answer here.)
burst_1900() {
    during_update=hold_up_reader run_update burst-1900 "" "Q5v Burst" --name "Q5v Burst" --fault "packet:10=00@2000+notes:1900"
    expect_completed burst-1900
}

# Side by side, each program's port has a name of its own.
# The last packet's answer comes twice, the copy 300 ms late, and the device refuses the end
# (0B) only after 1 s: the end request leaves after the copy, which answers nothing.
doubled_last_answer() {
    run_update doubled-last-answer "ERROR" "Q5v Doubled" --name "Q5v Doubled" --fault "packet:79=00,00@300" \
        --fault "processed=0B@1000"
    grep -q "4-(2)" <<<"$shown" || fail "doubled-last-answer: the box reads \"$shown\", expected Time out error. 4-(2)"
    grep -q "processed request received" "$out/doubled-last-answer-emulator.log" \
        || fail "doubled-last-answer: the end request never reached the device"
}

run_side_by_side complete din_device usb_device_full_speed usb_device_din burst_1900 doubled_last_answer \
    || fail "a whole update failed (above)"

echo "PASS: the updater over the ALSA sequencer"
