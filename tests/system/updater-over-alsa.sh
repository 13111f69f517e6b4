#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside the VM (see vm-run.sh): the shipped q5v-updater, driven as a user would with
# the mouse, and the terminal updater q5v-update, against the q5v-emulator tool over the
# kernel's ALSA sequencer. The window's rows prove the panel; the terminal's rows, which
# need no screen, take the devices and faults of the port layer.
#   updater-over-alsa.sh <build dir> <firmware image> <folder for screenshots and logs>
set -euo pipefail

build="$1"
image="$2"
out="$3"
source "$(dirname "${BASH_SOURCE[0]}")/update-rows.sh"
source "$here/terminal-rows.sh"
source "$here/ansible-rows.sh"
Q5V_XVFB_WAIT=120 q5v_start_xvfb

# The window: refusals first, one at a time; each ends within seconds.

# The device refuses update mode.
run_update refused-0B "ERROR" "Q5v Emulator" --fault versionup=0B
grep -q "2-(2)" <<<"$shown" || fail "refused-0B: the box reads \"$shown\", expected Time out error. 2-(2)"

# 0xFF is the System Reset status byte on a real MIDI wire: the sequencer splits it out of
# the answer, so the refusal arrives as a reset and a SysEx without its code. The updater
# reads the two together as the code.
run_update refused-FF "ERROR" "Q5v Emulator" --fault versionup=FF
grep -q "2-(1)" <<<"$shown" || fail "refused-FF: the box reads \"$shown\", expected Time out error. 2-(1)"

# The terminal: the short rows, one at a time.

find_among_other_ports

# The same refusal of packet 3 from a device behind a MIDI merge: every request comes back
# (a data packet's byte 5 is 00, like an acknowledgement), and another maker's message with
# 00 at byte 5 comes just before every answer. Neither may count as the device's answer.
cli_update packet-refused-FF "Q5v Emulator" --fault packet:3=FF --noise echo,foreign
expect_cli_ending packet-refused-FF 13 "Time out error. 3-(1)"

# A burst of notes at full speed just before packet 10's answer, while the updater's reader
# is held up (the process stopped, as a loaded machine may hold it), so that the burst
# meets the input queue alone: the answer comes 2 s after the packet, and the updater is
# stopped from the moment the device has the packet until the burst is long through.
hold_up_reader() {
    local name="$1" log="$out/$1-emulator.log"
    q5v_poll_within 600 grep -q "packet 11/80" "$log" || fail "$name: packet 10 never reached the device"
    kill -STOP "$updater_pid"
    sleep 8
    kill -CONT "$updater_pid"
    echo "$name: the updater was stopped while the burst and the answer came"
}

# 10000 notes are more than the largest queue the kernel allows: it drops what was queued,
# the answer too, and reports the overflow on the next read. Nothing is taken for the
# answer, and the packet the device accepted times out: never a success.
during_update=hold_up_reader cli_update burst-10000 "Q5v Emulator" --fault "packet:10=00@2000+notes:10000"
expect_cli_ending burst-10000 13 "Time out error. 3-(-1)"
grep -q "packet 11/80" "$out/burst-10000-emulator.log" || fail "burst-10000: the device never accepted packet 10"

# Built with the placeholder, the updater sends nothing past the identity reply to a device
# that is not an emulator (software revision other than EMU0).
if cmp -s "$image" "$here/../../firmware-image/placeholder.bin"; then
    cli_update placeholder-guard "Q5v Emulator" --revision 1.00
    [ "$cli_status" -eq 15 ] || fail "placeholder-guard: status $cli_status, expected 15"
    grep -q "placeholder image" <<<"$shown" || fail "placeholder-guard: q5v-update said \"$shown\""
    if grep -q "version-up request" "$out/placeholder-guard-emulator.log"; then
        fail "placeholder-guard: the updater asked the device for update mode"
    fi
else
    echo "placeholder-guard: skipped, this build embeds $image, not the placeholder"
fi

# Ctrl-C twice within 5 s during the update quits: the device is left in update mode, and
# is never asked to end it.
during_update=interrupt_twice cli_update interrupted-twice "Q5v Emulator"
[ "$cli_status" -eq 130 ] || fail "interrupted-twice: status $cli_status, expected 130: $(tail -n 3 "$out/interrupted-twice-cli.log")"
grep -q "processed request" "$out/interrupted-twice-emulator.log" && fail "interrupted-twice: the end request was sent"
grep -q "packet 80/80" "$out/interrupted-twice-emulator.log" && fail "interrupted-twice: the update went on to its end"
grep -q "stopped during the update with [0-9]* of 80 packets" "$out/interrupted-twice-cli.log" ||
    fail "interrupted-twice: the stop did not count the packets acknowledged: $(tail -n 2 "$out/interrupted-twice-cli.log")"

# The whole updates, each held to the wire rate (two minutes), side by side.

# A completed update: the device's flash equals the image, every packet whole. Leaves the
# device's log in $out/<row>-emulator.log.
expect_completed() {
    local name="$1"
    grep -q "Version update completed" <<<"$shown" || fail "$name: the updater said \"$shown\""
    grep -q "REJECTED" "$out/$name-emulator.log" && fail "$name: $(grep -m1 REJECTED "$out/$name-emulator.log")"
    [ "$emulator_status" -eq 0 ] || fail "$name: the device's flash does not equal the image (status $emulator_status)"
    grep -q "flash EQUALS" "$out/$name-emulator.log" || fail "$name: the device did not confirm the flash"
}

expect_cli_completed() {
    expect_cli_ending "$1" 0 "Version update completed!"
    expect_completed "$1"
}

# The window, to a program's port (q5v-emulator's own), with a monitor on the updater's
# port that has stopped reading.
complete() {
    during_update=start_stalled_monitor after_update=end_stalled_monitor run_update complete "" "Q5v Emulator"
    expect_completed complete
}

# A device on a 5-pin DIN cable: the kernel's bridge to a raw MIDI port buffers 4096 bytes
# in front of a reader that takes 3125 bytes a second. Every 4700-byte packet must arrive whole.
din_device() {
    cli_update din-device "VirMIDI 0-0" --rawmidi /dev/snd/midiC0D0
    expect_cli_completed din-device
}

# A USB-MIDI class device, through snd-usb-audio: once reading as fast as USB delivers,
# once at the DIN rate behind the gadget's 4096-byte buffer, which only the updater's
# pacing keeps from overflowing.
make_usb_midi_device q5v-fast "Q5v USB Fast" 8
make_usb_midi_device q5v-din "Q5v USB DIN" 9
usb_device_full_speed() {
    cli_update usb-full-speed "Q5v USB Fast MIDI 1" --rawmidi /dev/snd/midiC8D0 --full-speed
    expect_cli_completed usb-full-speed
}
usb_device_din() {
    cli_update usb-din "Q5v USB DIN MIDI 1" --rawmidi /dev/snd/midiC9D0
    expect_cli_completed usb-din
}

# 1900 notes and the answer fit the input's queue even with nothing reading it: the update
# goes on. (The kernel's default queue, 200 events, lost the answer here.)
burst_1900() {
    during_update=hold_up_reader cli_update burst-1900 "Q5v Burst" --name "Q5v Burst" --fault "packet:10=00@2000+notes:1900"
    expect_cli_completed burst-1900
}

# Side by side, each program's port has a name of its own, but for the twins (twin_devices
# in terminal-rows.sh), which share one and are chosen by address.
# The last packet's answer comes twice, the copy 300 ms late, and the device refuses the end
# (0B) only after 1 s: the end request leaves after the copy, which answers nothing.
doubled_last_answer() {
    cli_update doubled-last-answer "Q5v Doubled" --name "Q5v Doubled" --fault "packet:79=00,00@300" \
        --fault "processed=0B@1000"
    expect_cli_ending doubled-last-answer 14 "Time out error. 4-(2)"
    grep -q "processed request received" "$out/doubled-last-answer-emulator.log" \
        || fail "doubled-last-answer: the end request never reached the device"
}

# Ctrl-C once during the update, and the terminal closing later: warnings, and the update
# goes on to its end.
interrupted_once() {
    during_update=interrupt_once cli_update interrupted-once "Q5v Once" --name "Q5v Once"
    expect_cli_completed interrupted-once
}

# The terminal's rows first: each has its port up as soon as it starts, so the window's
# row lists them all, and none ends before it has chosen. The twins start once it has
# chosen, so that their four ports do not lengthen its lists past what the screen holds.
run_side_by_side din_device usb_device_full_speed usb_device_din burst_1900 doubled_last_answer interrupted_once \
    complete twin_devices \
    || fail "a whole update failed (above)"

# Every device at once, once no other row's device is left for it to take.
all_devices
# The Ansible example, once every other row's device has gone: q5v-update --all updates
# every Q5v there is.
ansible_rows

echo "PASS: the updater and the terminal updater over the ALSA sequencer"
