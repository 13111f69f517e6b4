#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside the VM (see vm-run.sh): the shipped q5v-updater and the q5v-emulator tool
# over the kernel's ALSA sequencer, driven as a user would with the mouse.
#   updater-over-alsa.sh <build dir> <firmware image> <folder for screenshots and logs>
set -euo pipefail

build="$1"
image="$2"
out="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
updater="$build/q5v_updater_app_artefacts/Debug/q5v-updater"
[ -x "$updater" ] || updater="$build/q5v_updater_app_artefacts/Release/q5v-updater"
emulator="$build/bin/q5v-emulator"
title="Q5v System 1.20 Updater"
# The sequencer client the updater's output opens on Execute.
updater_client="ORBEK Dodadade System Updater"
mkdir -p "$out"

source "$here/../../scripts/common.sh"
Q5V_XVFB_WAIT=120 q5v_start_xvfb

fail() { echo "FAIL: $*" >&2; exit 1; }

# Position of a port in the updater's list: the sequencer's ports in client order, without
# the system client, as JUCE lists them (aconnect -i: sources, -o: destinations).
port_index() {
    aconnect "$1" | awk -v want="$2" '
        /^client / { client = $2 + 0; next }
        client != 0 && /^ +[0-9]+ / {
            name = $0; sub(/^ +[0-9]+ \047/, "", name); sub(/ *\047.*$/, "", name)
            if (name == want) { print n; exit }
            n++
        }'
}

# OCR reads dark text on a light ground best: an image ($1, cropped to $2 and scaled by $3)
# whose ground is dark is turned over first, whatever look the toolkit draws with.
ocr_image() {
    local image="$1" crop="$2" scale="$3" negate=()
    convert "$image" -crop "$crop" +repage "$image.crop.png"
    if awk -v mean="$(convert "$image.crop.png" -colorspace Gray -format '%[fx:mean]' info:)" 'BEGIN { exit !(mean < 0.5) }'; then
        negate=(-negate)
    fi
    # Black and white: a box's icon is drawn faintly behind the start of its text.
    convert "$image.crop.png" -resize "$scale" -colorspace Gray "${negate[@]}" -threshold 50% "$image.ocr.png"
}

# The text a list shows, read off a screenshot (list_y: the list's middle, window-relative),
# without the list's arrow button at its right end.
list_text() {
    local list_y="$1" shot="$out/list-$1.png"
    import -window root "$shot"
    ocr_image "$shot" 176x24+$((439 + 1 + 120))+$((398 + list_y - 12)) 400%
    tesseract "$shot.ocr.png" - --psm 7 2>/dev/null | tr -d '\n'
}

# True while a window of the updater other than its main window is shown: an open popup.
popup_open() {
    local pid="$1" window="$2" shown
    shown=$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null || true)
    [ -n "$shown" ] && grep -qvx "$window" <<<"$shown"
}

# Closes a popup that is still (or late) open; true once none is.
close_popup() {
    local pid="$1" window="$2"
    for _ in 1 2 3; do
        popup_open "$pid" "$window" || return 0
        xdotool key Escape
        sleep 2
    done
    ! popup_open "$pid" "$window"
}

# Opens a list and clicks its item; the popup's items are 22 pixels apart below the list.
# A loaded machine can be slow to show the popup, so a popup still open is closed (it
# would cover "Execute"), and the choice is read back and retried.
choose() {
    local pid="$1" window="$2" list_y="$3" index="$4" want="$5"
    for _ in 1 2 3 4; do
        xdotool mousemove --window "$window" 221 "$list_y" click 1
        sleep 2
        xdotool mousemove --window "$window" 221 $((list_y + 25 + 22 * index))
        sleep 0.5
        xdotool click 1
        sleep 2
        close_popup "$pid" "$window" && grep -qF "$want" <<<"$(list_text "$list_y")" && return 0
    done
    fail "could not choose \"$want\": the list shows \"$(list_text "$list_y")\""
}

wait_for_window() {
    local pid="$1" name="$2" found=""
    for _ in $(seq 1 "${3:-200}"); do
        found=$(xdotool search --all --onlyvisible --pid "$pid" --name "^${name}\$" 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.5
    done
    return 1
}

# The text of the box (window $2), read off a screenshot: its top, right of the icon. The
# box is as wide as its message.
box_text() {
    local X=440 Y=412 WIDTH=402
    eval "$(xdotool getwindowgeometry --shell "$2" | grep -E '^(X|Y|WIDTH)=[0-9]+$')"
    ocr_image "$1" $((WIDTH - 72))x120+$((X + 72))+$((Y + 8)) 300%
    tesseract "$1.ocr.png" - 2>/dev/null | tr '\n' ' '
}

# The sequencer address (client:port) of the first port others can read from (a source) of
# a client named $1, once there is one. The updater's input is a client of the same name.
wait_for_source_port() {
    local address=""
    for _ in $(seq 1 "${2:-120}"); do
        address=$(aconnect -i | awk -v want="$1" '
            /^client / { name = $0; sub(/^client [0-9]+: \047/, "", name); sub(/\047.*$/, "", name)
                         client = $2; sub(/:$/, "", client); next }
            name == want && /^ +[0-9]+ / { print client ":" $1; exit }')
        [ -n "$address" ] && { echo "$address"; return 0; }
        sleep 0.5
    done
    return 1
}

# True while the client of process $1 is subscribed to the sequencer port $2 (client:port).
subscribed() {
    aconnect -l | awk -v pid="$1" -v source="$2" '
        /^client / { mine = index($0, ",pid=" pid "]") > 0; next }
        mine && /Connected From:/ {
            line = $0; sub(/^.*Connected From: /, "", line)
            n = split(line, from, /, /)
            for (i = 1; i <= n; i++) { sub(/\[.*$/, "", from[i]); if (from[i] == source) found = 1 }
        }
        END { exit found ? 0 : 1 }'
}

# A MIDI monitor that subscribes to the updater's output port and then never reads: its
# queue fills within a packet, and the sequencer refuses it more. What goes to the device
# must not depend on it. Called just after Execute.
start_stalled_monitor() {
    local name="$1" address
    address=$(wait_for_source_port "$updater_client") || fail "$name: no \"$updater_client\" output on the sequencer"
    aseqdump -p "$address" >"$out/$name-monitor.log" 2>&1 &
    monitor_pid=$!
    for _ in $(seq 1 40); do subscribed "$monitor_pid" "$address" && break; sleep 0.25; done
    kill -STOP "$monitor_pid" 2>/dev/null || fail "$name: the monitor has ended: $(cat "$out/$name-monitor.log")"
    subscribed "$monitor_pid" "$address" || fail "$name: the monitor did not subscribe to $address: $(aconnect -l)"
    local accepted
    accepted=$(grep -c "accepted" "$out/$name-emulator.log" || true)
    echo "$name: a stopped monitor is subscribed to the updater's port $address ($accepted of 80 packets already accepted)"
    [ "$accepted" -le 10 ] || fail "$name: the monitor came too late to matter ($accepted packets were through)"
}

# After the box: the monitor stayed stopped and subscribed to the end; then it goes.
end_stalled_monitor() {
    local name="$1" state
    state=$(ps -o stat= -p "$monitor_pid" || true)
    [[ "$state" == T* ]] || fail "$name: the monitor did not stay stopped (state \"$state\")"
    kill -CONT "$monitor_pid"
    kill "$monitor_pid" 2>/dev/null || true
    wait "$monitor_pid" 2>/dev/null || true
}

# One update: the emulator with the given options, the updater pointed at it, "Execute",
# and the box. Leaves the box's text in $shown, the emulator's status in $emulator_status.
# With $during_update set, calls that function with the run's name just after Execute, and
# $after_update once the updater has gone.
run_update() {
    local name="$1" box_title="$2" port="$3"
    shift 3
    "$emulator" --timeout 400 --expect "$image" "$@" >"$out/$name-emulator.log" 2>&1 &
    local emulator_pid=$!
    for _ in $(seq 1 100); do grep -q "ready" "$out/$name-emulator.log" && break; sleep 0.2; done
    grep -q "ready" "$out/$name-emulator.log" || fail "$name: the emulator did not start: $(cat "$out/$name-emulator.log")"

    local input output
    input=$(port_index -i "$port")
    output=$(port_index -o "$port")
    [ -n "$input" ] && [ -n "$output" ] || fail "$name: no \"$port\" port on the sequencer"
    echo "$name: \"$port\" is input $input and output $output"

    "$updater" >"$out/$name-updater.log" 2>&1 &
    local updater_pid=$!
    local window
    window=$(wait_for_window "$updater_pid" "$title") || fail "$name: no updater window"
    sleep 1
    choose "$updater_pid" "$window" 59 "$input" "$port"
    choose "$updater_pid" "$window" 89 "$output" "$port"
    import -window root "$out/$name-chosen.png"
    sleep 1
    close_popup "$updater_pid" "$window" || fail "$name: a list's popup stays open over \"Execute\""
    xdotool mousemove --window "$window" 276 189 click 1
    local started=$SECONDS
    [ -z "${during_update:-}" ] || "$during_update" "$name"

    local box
    box=$(wait_for_window "$updater_pid" "$box_title" 900) || fail "$name: no \"$box_title\" box"
    sleep 1
    import -window root "$out/$name-box.png"
    shown=$(box_text "$out/$name-box.png" "$box")
    echo "$name: box after $((SECONDS - started)) s: $shown"

    xdotool key Return
    sleep 0.5
    xdotool mousemove --window "$window" 336 189 click 1
    wait "$updater_pid" || fail "$name: the updater did not exit with status 0"
    [ -z "${after_update:-}" ] || "$after_update" "$name"

    if [ "$box_title" = "" ]; then
        emulator_status=0
        wait "$emulator_pid" || emulator_status=$?
    else
        kill "$emulator_pid" 2>/dev/null || true
        emulator_status=0
        wait "$emulator_pid" || emulator_status=$?
    fi
    tail -n 3 "$out/$name-emulator.log"
}

# A whole update over the sequencer, every packet checked by the emulator, with a monitor
# on the updater's port that has stopped reading.
during_update=start_stalled_monitor after_update=end_stalled_monitor run_update complete "" "Q5v Emulator"
grep -q "Version update completed" <<<"$shown" || fail "complete: the box reads \"$shown\""
[ "$emulator_status" -eq 0 ] || fail "complete: the emulator's flash does not equal the image (status $emulator_status)"
grep -q "flash EQUALS" "$out/complete-emulator.log" || fail "complete: the emulator did not confirm the flash"
grep -q "REJECTED" "$out/complete-emulator.log" && fail "complete: a packet arrived damaged"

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

# A device on a 5-pin DIN cable: the kernel's bridge to a raw MIDI port buffers 4096 bytes
# in front of a reader that takes 3125 bytes a second. Every 4700-byte packet must arrive whole.
run_update din-device "" "VirMIDI 0-0" --rawmidi /dev/snd/midiC0D0
grep -q "Version update completed" <<<"$shown" || fail "din-device: the box reads \"$shown\""
grep -q "REJECTED" "$out/din-device-emulator.log" && fail "din-device: $(grep -m1 REJECTED "$out/din-device-emulator.log")"
[ "$emulator_status" -eq 0 ] || fail "din-device: the device's flash does not equal the image (status $emulator_status)"

echo "PASS: the updater over the ALSA sequencer"
