#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced inside the VM by updater-over-alsa.sh and bench-over-alsa.sh: the shipped
# q5v-updater driven as a user would with the mouse, against q5v-emulator, one update a
# call (run_update), and the devices the rows update (make_usb_midi_device).
# The caller sets build, image and out (the folder for screenshots and logs) first.

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/common.sh"
updater=$(q5v_updater_in "$build")
emulator="$build/bin/q5v-emulator"
# The sequencer client the updater's output opens on Execute.
updater_client="ORBEK Dodadade System Updater"
mkdir -p "$out"

# The build folder is the host's, seen at the same path inside the VM.
q5v_load_panel_layout "$build"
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

# The corner of the updater's window on the 1280 x 1024 screen: it opens centred, 402 x 228.
window_left=$(((1280 - 402) / 2))
window_top=$(((1024 - 228) / 2))

# The text a list (input-list or output-list) shows, read off a screenshot, without the
# list's arrow button at its right end, which is as wide as the list is high.
list_text() {
    local bounds=$Q5V_INPUT_LIST_BOUNDS x y width height shot="$out/list-$1.png"
    [ "$1" = input-list ] || bounds=$Q5V_OUTPUT_LIST_BOUNDS
    read -r x y width height <<<"$bounds"
    import -window root "$shot"
    ocr_image "$shot" "$((width - height))x${height}+$((window_left + Q5V_PANEL_LEFT + x))+$((window_top + Q5V_PANEL_TOP + y))" 400%
    tesseract "$shot.ocr.png" - --psm 7 2>/dev/null | tr -d '\n'
}

# True while a window of the updater other than its main window is shown: an open popup.
popup_open() {
    local pid="$1" window="$2" shown
    shown=$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null || true)
    [ -n "$shown" ] && grep -qvx "$window" <<<"$shown"
}

popup_closed() {
    ! popup_open "$@"
}

# Closes a popup that is still (or late) open: Escape, up to three times, each given 2 s
# (on the clock) to take the popup down; true once none is.
close_popup() {
    local pid="$1" window="$2"
    for _ in 1 2 3; do
        popup_open "$pid" "$window" || return 0
        xdotool key Escape
        q5v_poll_within 20 popup_closed "$pid" "$window" && return 0
    done
    popup_closed "$pid" "$window"
}

# Opens a list (input-list or output-list) and clicks its item; the popup's items are 22
# pixels apart below the list. A loaded machine can be slow to show the popup, so a popup
# still open is closed (it would cover "Execute"), and the choice is read back and retried.
# The updater lists the ports once, when it starts: a port of another row that went away
# between the count on the sequencer and that moment moves the wanted one up. So when the
# counted place does not show it, every place is tried, the list read back each time.
choose() {
    local pid="$1" window="$2" list="$3" index="$4" want="$5" at list_x list_y place
    at=$Q5V_INPUT_LIST_AT
    [ "$list" = input-list ] || at=$Q5V_OUTPUT_LIST_AT
    read -r list_x list_y <<<"$at"
    list_x=$((list_x + Q5V_PANEL_LEFT))
    list_y=$((list_y + Q5V_PANEL_TOP))
    for place in "$index" "$index" "$index" $(seq "$index" -1 0) $(seq $((index + 1)) $((index + 4))); do
        q5v_click_control "$window" "$list"
        sleep 2
        xdotool mousemove --window "$window" "$list_x" $((list_y + 25 + 22 * place))
        sleep 0.5
        xdotool click 1
        sleep 2
        if close_popup "$pid" "$window" && grep -qF "$want" <<<"$(list_text "$list")"; then
            [ "$place" -eq "$index" ] || echo "\"$want\" was item $place of the updater's list, not $index"
            return 0
        fi
    done
    fail "could not choose \"$want\": the list shows \"$(list_text "$list")\""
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
# a client named $1 of process $2, once there is one. The updater's input is a client of
# the same name; another updater's clients may be named alike.
wait_for_source_port() {
    Q5V_POLL_EVERY=0.5 q5v_poll_within 600 source_port_now "$@"
}

# The same, now: fails while there is none.
source_port_now() {
    local address
    address=$(aconnect -i | awk -v want="$1" -v pid="$2" '
        /^client / { name = $0; sub(/^client [0-9]+: \047/, "", name); sub(/\047.*$/, "", name)
                     mine = index($0, ",pid=" pid "]") > 0
                     client = $2; sub(/:$/, "", client); next }
        name == want && mine && /^ +[0-9]+ / { print client ":" $1; exit }')
    [ -n "$address" ] && echo "$address"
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
    address=$(wait_for_source_port "$updater_client" "$updater_pid") || fail "$name: no \"$updater_client\" output on the sequencer"
    aseqdump -p "$address" >"$out/$name-monitor.log" 2>&1 &
    monitor_pid=$!
    q5v_poll_within 100 subscribed "$monitor_pid" "$address" || true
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

# On a loaded VM a click can be lost, for instance to a list's popup that closes late.
# Every row's device gets the identity request at once on Execute: without it in the
# device's log ($4) within 15 s (on the clock, times Q5V_TIME_SCALE), and with no other
# window of the updater shown, Execute is pressed again. A second press cannot start a
# second update: the button is disabled while one runs.
press_execute_again_if_missed() {
    local name="$1" pid="$2" window="$3" log="$4"
    for _ in 1 2 3; do
        Q5V_POLL_EVERY=0.5 q5v_poll_within 150 execute_seen_or_popup "$pid" "$window" "$log" || true
        grep -q "identity request received" "$log" && return 0
        # Another window of the updater: a box, most likely, which the row reads.
        popup_open "$pid" "$window" && return 0
        echo "$name: no identity request reached the device; pressing Execute again"
        q5v_click_control "$window" execute
    done
}

# True once the device's log $3 has the identity request, or a window of the updater
# other than its main window is shown.
execute_seen_or_popup() {
    grep -q "identity request received" "$3" || popup_open "$1" "$2"
}

# The device of row $1: q5v-emulator with the given options, expecting the image, once its
# port is up. Sets emulator_pid; its log is $out/<name>-emulator.log.
start_emulator() {
    local name="$1"
    shift
    "$emulator" --timeout $((400 * Q5V_TIME_SCALE)) --expect "$image" "$@" >"$out/$name-emulator.log" 2>&1 &
    emulator_pid=$!
    q5v_poll_within 200 grep -q "ready" "$out/$name-emulator.log" || fail "$name: the emulator did not start: $(cat "$out/$name-emulator.log")"
}

# One update: the emulator with the given options, the updater pointed at it, "Execute",
# and the box. Leaves the box's text in $shown, the emulator's status in $emulator_status.
# With $during_update set, calls that function with the run's name just after Execute, and
# $after_update once the updater has gone.
run_update() {
    local name="$1" box_title="$2" port="$3"
    shift 3
    start_emulator "$name" "$@"

    local input output
    input=$(port_index -i "$port")
    output=$(port_index -o "$port")
    [ -n "$input" ] && [ -n "$output" ] || fail "$name: no \"$port\" port on the sequencer"
    echo "$name: \"$port\" is input $input and output $output"

    "$updater" >"$out/$name-updater.log" 2>&1 &
    local updater_pid=$!
    local window
    window=$(q5v_wait_for_window "$Q5V_WINDOW_TITLE" "$updater_pid" 1000) || fail "$name: no updater window"
    sleep 1
    choose "$updater_pid" "$window" input-list "$input" "$port"
    choose "$updater_pid" "$window" output-list "$output" "$port"
    import -window root "$out/$name-chosen.png"
    sleep 1
    close_popup "$updater_pid" "$window" || fail "$name: a list's popup stays open over \"Execute\""
    q5v_click_control "$window" execute
    local started box_seen
    started=$(date +%s%N)
    press_execute_again_if_missed "$name" "$updater_pid" "$window" "$out/$name-emulator.log"
    [ -z "${during_update:-}" ] || "$during_update" "$name"
    # Rows running side by side start one after the other up to here (run_side_by_side).
    [ -z "${executed_marker:-}" ] || touch "$executed_marker"

    local box
    # Looked for every 0.1 s: the time to the box is what scripts/bench --system reports.
    box=$(q5v_wait_for_window "$box_title" "$updater_pid" 4500) || fail "$name: no \"$box_title\" box"
    box_seen=$(date +%s%N)
    update_seconds=$(awk -v ns=$((box_seen - started)) 'BEGIN { printf "%.2f", ns / 1e9 }')
    sleep 1
    import -window root "$out/$name-box.png"
    shown=$(box_text "$out/$name-box.png" "$box")
    echo "$name: box $update_seconds s after Execute: $shown"

    xdotool key Return
    sleep 0.5
    q5v_click_control "$window" exit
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


# True once a row has left its marker $1, or its process $2 has ended.
row_under_way() {
    [ -e "$1" ] || q5v_ended "$2"
}

# Runs row functions side by side, so that the long updates paced at the wire rate overlap.
# Each starts once the one before has started its update (pressed Execute, or started the
# terminal updater): the port lists a row reads off the sequencer then stay as its updater
# lists them. At most one of them may use the screen. Each row's output is shown as a block
# when it ends; the status is non-zero if any row failed.
run_side_by_side() {
    local rows=("$@") row pids=() status=0 i
    for row in "${rows[@]}"; do
        rm -f "$out/$row.executed"
        ( executed_marker="$out/$row.executed"; "$row" ) >"$out/$row.out" 2>&1 &
        pids+=($!)
        Q5V_POLL_EVERY=0.5 q5v_poll_within 6000 row_under_way "$out/$row.executed" "${pids[-1]}" || true
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || status=1
        sed "s/^/[${rows[$i]}] /" "$out/${rows[$i]}.out"
    done
    return "$status"
}

# True once the USB-MIDI device of card $1 and product $2 has its raw MIDI device file and
# its sequencer port.
usb_midi_device_up() {
    [ -e "/dev/snd/midiC${1}D0" ] && [ -n "$(port_index -o "$2 MIDI 1")" ]
}

# A USB-MIDI class device on the guest's own USB: gadget $1 with one MIDI function, on
# one of the dummy host controller's two ports, its raw MIDI card at index $3. The host
# side is snd-usb-audio's sequencer port "$2 MIDI 1" (a kernel client, through the raw
# MIDI bridge); the device's end is /dev/snd/midiC$3D0 on the gadget side. f_midi hands
# on USB data as fast as it comes and drops what its reader's buffer cannot hold.
make_usb_midi_device() {
    local name="$1" product="$2" card="$3" module gadget udc
    gadget="/sys/kernel/config/usb_gadget/$name"
    lsmod | grep -q '^dummy_hcd ' || modprobe dummy_hcd num=2 || fail "the guest kernel has no dummy_hcd"
    for module in libcomposite usb_f_midi snd-usb-audio snd-seq-midi; do
        modprobe "$module" || fail "the guest kernel has no $module"
    done
    mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
    mkdir -p "$gadget/strings/0x409" "$gadget/configs/c.1/strings/0x409" "$gadget/functions/midi.usb0"
    echo 0x1d6b >"$gadget/idVendor"   # Linux Foundation
    echo 0x0104 >"$gadget/idProduct"  # Multifunction Composite Gadget
    echo "Q5v Test" >"$gadget/strings/0x409/manufacturer"
    echo "$product" >"$gadget/strings/0x409/product"
    echo MIDI >"$gadget/configs/c.1/strings/0x409/configuration"
    echo "$card" >"$gadget/functions/midi.usb0/index"
    ln -s "$gadget/functions/midi.usb0" "$gadget/configs/c.1/"
    # The first controller no gadget has taken yet.
    for udc in $(ls /sys/class/udc); do
        grep -qx "$udc" /sys/kernel/config/usb_gadget/*/UDC 2>/dev/null && continue
        echo "$udc" >"$gadget/UDC" && break
    done
    q5v_poll_within 200 usb_midi_device_up "$card" "$product" \
        || fail "no USB MIDI device \"$product\": $(cat /proc/asound/cards; aconnect -l)"
}
