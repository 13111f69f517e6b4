#!/usr/bin/env bash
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

# The text a list shows, read off a screenshot (list_y: the list's middle, window-relative).
list_text() {
    local list_y="$1" shot="$out/list-$1.png"
    import -window root "$shot"
    convert "$shot" -crop 200x24+$((439 + 1 + 120))+$((398 + list_y - 12)) +repage -resize 400% -colorspace Gray -negate "$shot.ocr.png"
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

# The text of the box, read off a screenshot.
box_text() {
    convert "$1" -crop 330x120+512+420 +repage -resize 300% -colorspace Gray -negate "$1.ocr.png"
    tesseract "$1.ocr.png" - 2>/dev/null | tr '\n' ' '
}

# One update: the emulator with the given options, the updater pointed at it, "Execute",
# and the box. Leaves the box's text in $shown and the emulator's status in $emulator_status.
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

    wait_for_window "$updater_pid" "$box_title" 900 >/dev/null || fail "$name: no \"$box_title\" box"
    sleep 1
    import -window root "$out/$name-box.png"
    shown=$(box_text "$out/$name-box.png")
    echo "$name: box after $((SECONDS - started)) s: $shown"

    xdotool key Return
    sleep 0.5
    xdotool mousemove --window "$window" 336 189 click 1
    wait "$updater_pid" || fail "$name: the updater did not exit with status 0"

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

# A whole update over the sequencer, every packet checked by the emulator.
run_update complete "" "Q5v Emulator"
grep -q "Version update completed" <<<"$shown" || fail "complete: the box reads \"$shown\""
[ "$emulator_status" -eq 0 ] || fail "complete: the emulator's flash does not equal the image (status $emulator_status)"
grep -q "flash EQUALS" "$out/complete-emulator.log" || fail "complete: the emulator did not confirm the flash"
grep -q "REJECTED" "$out/complete-emulator.log" && fail "complete: a packet arrived damaged"

# The device refuses update mode.
run_update refused-0B "ERROR" "Q5v Emulator" --fault versionup=0B
grep -q "2-(2)" <<<"$shown" || fail "refused-0B: the box reads \"$shown\", expected Time out error. 2-(2)"

# 0xFF is the System Reset status byte on a real MIDI wire: the sequencer splits it out of
# the answer, so the refusal arrives as a reset and a SysEx without its code.
run_update refused-FF "ERROR" "Q5v Emulator" --fault versionup=FF
grep -q "2-(-1)" <<<"$shown" || fail "refused-FF: the box reads \"$shown\", expected Time out error. 2-(-1)"

# A device on a 5-pin DIN cable: the kernel's bridge to a raw MIDI port buffers 4096 bytes
# in front of a reader that takes 3125 bytes a second. Every 4700-byte packet must arrive whole.
run_update din-device "" "VirMIDI 0-0" --rawmidi /dev/snd/midiC0D0
grep -q "Version update completed" <<<"$shown" || fail "din-device: the box reads \"$shown\""
grep -q "REJECTED" "$out/din-device-emulator.log" && fail "din-device: $(grep -m1 REJECTED "$out/din-device-emulator.log")"
[ "$emulator_status" -eq 0 ] || fail "din-device: the device's flash does not equal the image (status $emulator_status)"

echo "PASS: the updater over the ALSA sequencer"
