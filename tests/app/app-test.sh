#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built q5v-updater, started as a user starts it, on a virtual X server of its own.
#   app-test.sh <case> <path to q5v-updater> <folder for screenshots> <its build folder>
set -euo pipefail

case_name="$1"
program="$2"
shots="$3"
build="$4"

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
q5v_load_panel_layout "$build"
title=$Q5V_WINDOW_TITLE
q5v_start_xvfb

pids=()
scratch=$(mktemp -d)
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    kill "$Q5V_XVFB_PID" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

start_updater() {
    "$program" "$@" >/dev/null 2>&1 &
    pids+=("$!")
    last_pid=$!
}

# True once the process pid has ended; waits for it at most tries tenths of a second.
ended_within() {
    local pid="$1" tries="$2"
    for _ in $(seq 1 "$tries"); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null
}

# Waits for a process to end and checks its exit status. The bound is generous: on a
# loaded 2-core machine a Debug build can take several seconds to act on an event.
expect_exit_status() {
    local pid="$1" expected="$2" status=0
    ended_within "$pid" 300 || fail "the updater did not end"
    wait "$pid" || status=$?
    [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}

geometry_of() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

# Waits for a box of the process pid: a visible top-level window named exactly name (the
# completion box has an empty title). Gives up after tries tenths of a second.
wait_for_box() {
    q5v_wait_for_window "$2" "$1" "$3" >/dev/null
}

# Roughly how far the progress bar of window is filled, in percent, read off the screen:
# its silver turns blue from the left.
bar_percent() {
    local window="$1" x y bar_x bar_y bar_width bar_height
    read -r x y _ _ <<<"$(geometry_of "$window")"
    read -r bar_x bar_y bar_width bar_height <<<"$Q5V_BAR_BOUNDS"
    import -window root -crop "${bar_width}x${bar_height}+$((x + Q5V_PANEL_LEFT + bar_x))+$((y + Q5V_PANEL_TOP + bar_y))" png:- 2>/dev/null |
        convert - -format '%[fx:round(100 * mean.b - 100 * mean.r)]' info:
}

# Waits until the bar of window shows at least percent (the transfer is under way), at
# most tries tenths of a second.
wait_for_bar() {
    local window="$1" percent="$2" tries="$3"
    for _ in $(seq 1 "$tries"); do
        [ "$(bar_percent "$window")" -ge "$percent" ] && return 0
        sleep 0.1
    done
    return 1
}

# Presses "Execute" in the demo's window, then, once the bar moves, asks to quit with
# how ("exit-button" or "alt+F4"), and waits for the question. Leaves the focus on it.
ask_during_update() {
    local window="$1" how="$2" question
    q5v_click_control "$window" execute
    # The whole transfer takes about 3 s: ask once the bar has begun to move.
    wait_for_bar "$window" 3 300 || fail "the bar did not move within 30 s"
    if [ "$how" = "exit-button" ]; then
        q5v_click_control "$window" exit
    else
        xdotool windowfocus --sync "$window"
        # As in close-shortcut: Alt stays down until the shortcut has been seen, and a
        # press the loaded toolkit missed is pressed again, soon enough to fall within
        # the transfer. A second press that arrives while the question is up is ignored.
        xdotool keydown alt key F4
        if ! wait_for_box "$last_pid" "Update running" 10; then
            echo "Alt+F4 pressed a second time" >&2
            xdotool key F4
        fi
    fi
    wait_for_box "$last_pid" "Update running" 100 || fail "$how during the update: no question within 10 s"
    xdotool keyup alt
    question=$(xdotool search --all --onlyvisible --pid "$last_pid" --name "^Update running\$" | head -n 1)
    sleep 0.3
    xdotool windowfocus --sync "$question"
}

# One whole session of the demo without the mouse. The input list has the focus first;
# input_keys choose its port, Tab moves to the output list and on to "Execute", Space
# runs the update, Return dismisses the box, which must be named box_name, and Tab
# then Space press "Exit".
keyboard_run() {
    local input_keys="$1" box_name="$2" window
    start_updater
    window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no demo window"
    sleep 0.5
    # What a desktop does with a new window: it gets the keyboard focus.
    xdotool windowfocus --sync "$window"
    # shellcheck disable=SC2086 # one key name per word
    xdotool key --delay 100 $input_keys Tab Tab
    # "Execute" has the focus now, and shows it.
    sleep 0.3
    mkdir -p "$shots"
    import -window root "$shots/focused-button.png"
    xdotool key space
    # A port with nothing behind it is answered by the box after the 5 s wait.
    wait_for_box "$last_pid" "$box_name" 600 ||
        fail "keys $input_keys Tab Tab space: no box named \"$box_name\" within 60 s"
    sleep 0.3
    xdotool key Return
    for _ in $(seq 1 300); do
        wait_for_box "$last_pid" "$box_name" 1 || break
    done
    wait_for_box "$last_pid" "$box_name" 1 && fail "Return left the box \"$box_name\" open"
    # Bare Xvfb has no window manager to give the focus back to the window when the box
    # closes; a desktop does.
    xdotool windowfocus --sync "$window"
    xdotool key --delay 100 Tab space
    expect_exit_status "$last_pid" 0
}

case "$case_name" in
    window)
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window titled \"$title\""
        sleep 0.5
        read -r x y width height <<<"$(geometry_of "$window")"
        [ "$width" -eq 402 ] && [ "$height" -eq 228 ] || fail "window is ${width}x${height}, expected 402x228"
        [ "$x" -eq $(((1280 - 402) / 2)) ] && [ "$y" -eq $(((1024 - 228) / 2)) ] || fail "window at $x,$y is not centred"
        mkdir -p "$shots"
        import -window root "$shots/window.png"
        # No resize corner or border: dragging the bottom-right corner changes nothing.
        xdotool mousemove --window "$window" 400 226 mousedown 1 mousemove --window "$window" 520 330 mouseup 1
        sleep 0.5
        [ "$(geometry_of "$window")" = "$x $y $width $height" ] || fail "dragging the corner resized the window"
        # No maximise button: a double-click on the title bar changes nothing either.
        xdotool mousemove --window "$window" 100 12 click --repeat 2 1
        sleep 0.5
        [ "$(geometry_of "$window")" = "$x $y $width $height" ] || fail "double-click changed the window"
        ;;

    exit-button)
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window"
        sleep 0.5
        q5v_click_control "$window" exit
        expect_exit_status "$last_pid" 0
        ;;

    close-button)
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window"
        sleep 0.5
        # shellcheck disable=SC2086 # "x y"
        xdotool mousemove --window "$window" $Q5V_CLOSE_BUTTON_AT click 1
        expect_exit_status "$last_pid" 0
        ;;

    arguments-ignored)
        # Arguments change nothing, but the program says that it ignores them: a file
        # given to it is not taken for the image it sends.
        "$program" --image "some file.bin" -x >/dev/null 2>"$scratch/stderr" &
        pids+=("$!")
        last_pid=$!
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "arguments stopped the window"
        sleep 0.5
        read -r _ _ width height <<<"$(geometry_of "$window")"
        [ "$width" -eq 402 ] && [ "$height" -eq 228 ] || fail "window is ${width}x${height} with arguments"
        q5v_click_control "$window" exit
        expect_exit_status "$last_pid" 0
        expected="q5v-updater: takes no arguments and ignores them; the firmware image is built in"
        expected+=" (./scripts/run --image FILE builds the updater with one, see the README)"
        # Its own line comes first; ALSA's library may add its own where there is no MIDI.
        [ "$(head -n 1 "$scratch/stderr")" = "$expected" ] || fail "with arguments, stderr began \"$(head -n 1 "$scratch/stderr")\""
        [ "$(grep -c '^q5v-updater' "$scratch/stderr")" -eq 1 ] || fail "more than one line of the updater's own on stderr"
        ;;

    help-and-version)
        # --help and --version, wherever they stand, say what the program is and which
        # image it holds, and end at once with status 0, display or none.
        [ -n "${Q5V_TEST_IMAGE:-}" ] || fail "Q5V_TEST_IMAGE names no image"
        crc=$(gzip -1 -c "$Q5V_TEST_IMAGE" | tail -c 8 | od -An -tx4 -N4 | tr -d ' ')
        if cmp -s "$Q5V_TEST_IMAGE" "$(dirname "${BASH_SOURCE[0]}")/../../firmware-image/placeholder.bin"; then
            kind="the repository's placeholder, not firmware: this build updates only the Q5v emulator"
        else
            kind="not the placeholder"
        fi
        for arguments in --help --version "--image x.bin --help" "-x --version"; do
            for display in "$DISPLAY" ""; do
                status=0
                # shellcheck disable=SC2086 # one argument per word
                env DISPLAY="$display" timeout 60 "$program" $arguments >"$scratch/out" 2>"$scratch/err" || status=$?
                [ "$status" -eq 0 ] || fail "$arguments (DISPLAY=\"$display\"): exit status $status"
                [ ! -s "$scratch/err" ] || fail "$arguments: stderr \"$(cat "$scratch/err")\""
                grep -qx "q5v-updater [0-9.]*: $title" "$scratch/out" || fail "$arguments: no version line in: $(cat "$scratch/out")"
                grep -qxF "Built-in firmware image: 327680 bytes, CRC-32 0x$crc, $kind" "$scratch/out" ||
                    fail "$arguments: no line for the image (CRC-32 0x$crc, $kind) in: $(cat "$scratch/out")"
                grep -qF "README.md" "$scratch/out" && grep -qF "q5v-updater(1)" "$scratch/out" ||
                    fail "$arguments: does not say where to read more"
                [ "$(xdotool search --name "^${title}\$" 2>/dev/null | wc -l)" -eq 0 ] || fail "$arguments opened a window"
            done
        done
        ;;

    window-icon)
        # The task bar and the window switcher show the window's _NET_WM_ICON: it must be
        # the product's icon, the package's own 128-pixel PNG, pixel for pixel.
        png="$(dirname "${BASH_SOURCE[0]}")/../../packaging/q5v-updater-128.png"
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window"
        xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*=//' | tr -d ' ' | tr ',' '\n' \
            >"$scratch/icon"
        convert "$png" -depth 8 txt:- | sed -n 's/^[0-9]*,[0-9]*: *(\([0-9,]*\)).*/\1/p' >"$scratch/png"
        [ "$(sed -n 1,2p "$scratch/icon" | tr '\n' ' ')" = "128 128 " ] ||
            fail "the window's icon is not 128 x 128: $(head -c 200 "$scratch/icon")"
        # ARGB words against the PNG's r,g,b,a, compared premultiplied: the toolkit keeps
        # its images so, and a nearly transparent pixel's colour is then only roughly kept.
        differing=$(awk -F, 'NR == FNR { if (FNR > 2) argb[FNR - 2] = $1; next }
            {
                v = argb[FNR]; a = int(v / 16777216)
                mine[1] = int(v / 65536) % 256; mine[2] = int(v / 256) % 256; mine[3] = v % 256
                for (c = 1; c <= 3; c++) {
                    d = mine[c] * a / 255 - $c * $4 / 255
                    if (d > 2 || d < -2) { wrong++; break }
                }
                if (a - $4 > 1 || $4 - a > 1) wrong++
            }
            END { print wrong + 0 + (FNR != 128 * 128 ? 1000000 : 0) }' "$scratch/icon" "$scratch/png")
        [ "$differing" -eq 0 ] || fail "$differing pixels of the window's icon differ from $png"
        q5v_click_control "$window" exit
        expect_exit_status "$last_pid" 0
        ;;

    second-copy)
        start_updater
        first=$last_pid
        q5v_wait_for_window "$title" "$first" >/dev/null || fail "no first window"
        start_updater
        second=$last_pid
        q5v_wait_for_window "$title" "$second" >/dev/null || fail "the second copy shows no window"
        kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second started"
        [ "$(xdotool search --onlyvisible --name "^${title}\$" | wc -l)" -eq 2 ] || fail "expected two windows"
        # Both are centred, so the second lies on top: it goes first.
        for pid in "$second" "$first"; do
            window=$(q5v_wait_for_window "$title" "$pid")
            q5v_click_control "$window" exit
            expect_exit_status "$pid" 0
        done
        ;;

    no-midi-ports)
        # This machine has no MIDI service: both lists are empty and "Execute" is
        # disabled, so clicking it opens nothing and shows no box.
        # 125: CTest's skip (SKIP_RETURN_CODE), not a pass where the case could not run.
        [ -e /dev/snd/seq ] && { echo "SKIP: this machine has a MIDI service"; exit 125; }
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window"
        sleep 0.5
        q5v_click_control "$window" execute
        sleep 1
        xdotool search --name "^ERROR\$" >/dev/null 2>&1 && fail "Execute was enabled without ports"
        mkdir -p "$shots"
        import -window root "$shots/no-midi-ports.png"
        q5v_click_control "$window" exit
        expect_exit_status "$last_pid" 0
        ;;

    demo)
        # The demo program: "Execute" runs a whole update against its built-in device.
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no demo window"
        sleep 0.5
        q5v_click_control "$window" execute
        sleep 1.5
        mkdir -p "$shots"
        import -window root "$shots/demo-running.png"
        wait_for_box "$last_pid" "" 600 || fail "no box within 60 s"
        sleep 0.5
        import -window root "$shots/demo-completed.png"
        xdotool key Return
        sleep 0.5
        q5v_click_control "$window" exit
        expect_exit_status "$last_pid" 0
        ;;

    close-shortcut)
        # The toolkit's shortcut for the close button, Alt+F4 on this platform.
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window"
        sleep 0.5
        xdotool windowfocus --sync "$window"
        # Alt stays down until the program has ended: under load the toolkit may read
        # the keyboard's state only after a quick Alt+F4 is over, and then sees F4 alone.
        xdotool keydown alt key F4
        # On a heavily loaded machine about one run in twenty misses the first press; a
        # user would press again, and a shortcut that never works still fails.
        if ! ended_within "$last_pid" 150; then
            echo "Alt+F4 pressed a second time" >&2
            xdotool key F4
        fi
        expect_exit_status "$last_pid" 0
        xdotool keyup alt
        ;;

    keyboard)
        # The demo used from the keyboard alone. Its lists show its device first and a port
        # with nothing behind it second, so each run proves the arrows chose a port.
        keyboard_run "Down" "ERROR"
        keyboard_run "Down Up" ""
        ;;

    quit-question)
        # Quitting the demo while its update runs asks first. "Continue" is the default:
        # Return and Escape continue, the update ends as usual and Exit then quits at once.
        for run in "exit-button Return" "alt+F4 Escape"; do
            read -r how key <<<"$run"
            start_updater
            window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no demo window"
            sleep 0.5
            ask_during_update "$window" "$how"
            if [ "$key" = Return ]; then
                mkdir -p "$shots"
                import -window root "$shots/quit-question.png"
            fi
            xdotool key "$key"
            wait_for_box "$last_pid" "" 600 || fail "$how, then $key: no completion box within 60 s"
            wait_for_box "$last_pid" "Update running" 1 && fail "$how, then $key left the question up"
            kill -0 "$last_pid" 2>/dev/null || fail "$how, then $key ended the program"
            sleep 0.3
            xdotool key Return
            sleep 0.5
            q5v_click_control "$window" exit
            expect_exit_status "$last_pid" 0
        done

        # Q, the key of "Quit", quits, with the Exit button and with Alt+F4 (the close
        # button's shortcut).
        for how in exit-button alt+F4; do
            start_updater
            window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no demo window"
            sleep 0.5
            ask_during_update "$window" "$how"
            xdotool key q
            expect_exit_status "$last_pid" 0
        done
        ;;

    no-display | demo-no-display)
        # Without an X server the program says so in one line and ends with status 1: with
        # DISPLAY naming a display that no server answers, and with no DISPLAY at all.
        name=$(basename "$program")
        missing=90
        while [ -e "/tmp/.X11-unix/X$missing" ]; do missing=$((missing + 1)); done
        for display in ":$missing" ""; do
            if [ -n "$display" ]; then
                expected="$name: cannot open the display (DISPLAY=$display); it needs a desktop session"
                run=(env DISPLAY="$display" "$program")
            else
                expected="$name: cannot open the display (DISPLAY is not set); it needs a desktop session"
                run=(env -u DISPLAY "$program")
            fi
            status=0
            # Generous: it must not hang waiting for a server, not be quick.
            message=$(timeout 60 "${run[@]}" 2>&1 >/dev/null) || status=$?
            [ "$status" -eq 1 ] || fail "DISPLAY=\"$display\": exit status $status, expected 1 (stderr: $message)"
            [ "$message" = "$expected" ] || fail "DISPLAY=\"$display\": stderr was \"$message\", expected \"$expected\""
        done
        ;;

    wm-class)
        # Docks and task bars group a window with the launcher whose desktop entry names
        # the window's WM_CLASS as StartupWMClass.
        entry="$(dirname "${BASH_SOURCE[0]}")/../../packaging/q5v-updater.desktop"
        wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
        [ -n "$wm_class" ] || fail "the desktop entry names no StartupWMClass"
        start_updater
        window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window"
        # Both parts, the instance and the class, are the application's name.
        read_class=$(xprop -id "$window" WM_CLASS)
        [ "$read_class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
            fail "the window has $read_class; the desktop entry names \"$wm_class\""
        q5v_click_control "$window" exit
        expect_exit_status "$last_pid" 0
        ;;

    *)
        fail "unknown case $case_name"
        ;;
esac

echo "PASS: $case_name"
