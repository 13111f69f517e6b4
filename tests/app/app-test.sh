#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built q5v-updater, started as a user starts it, on a virtual X server of its own.
# What it answers on its command line is tested in-process (UpdaterCommandLine); here, what
# needs the real program: its window, its keys and mouse, its exit and its display.
#   app-test.sh <case> <path to q5v-updater> <folder for screenshots> <its build folder>
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

case_name="$1"
program="$2"
shots="$3"
build="$4"
q5v_load_panel_layout "$build"
title=$Q5V_WINDOW_TITLE
q5v_start_xvfb

scratch=$(mktemp -d)
q5v_at_exit 'rm -rf "$scratch"'

# Starts the program with the arguments given, its stderr kept in $scratch/stderr; leaves
# its pid in last_pid.
start_updater() {
    "$program" "$@" >/dev/null 2>"$scratch/stderr" &
    last_pid=$!
    q5v_at_exit "kill $last_pid 2>/dev/null || true"
}

# Starts the program and waits for its window, left in $window.
open_window() {
    start_updater "$@"
    window=$(q5v_wait_for_window "$title" "$last_pid") || fail "no window titled \"$title\""
    sleep 0.5
}

# Presses "Exit" of window; its program (pid, by default the last started) must end with status 0.
press_exit() {
    q5v_click_control "$1" exit
    q5v_expect_exit_status "${2:-$last_pid}" 0
}

geometry_of() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

# Waits for a box of the process pid: a visible top-level window named exactly name (the
# completion box has an empty title). Gives up after tenths tenths of a second.
wait_for_box() {
    q5v_wait_for_window "$2" "$1" "$3" >/dev/null
}

# True when no box of the process pid named exactly name is shown: one quick look.
box_gone() {
    ! wait_for_box "$1" "$2" 0
}

# Roughly how far the progress bar of $window is filled, in percent, read off the screen:
# its silver turns blue from the left.
bar_percent() {
    local x y bar_x bar_y bar_width bar_height
    read -r x y _ _ <<<"$(geometry_of "$window")"
    read -r bar_x bar_y bar_width bar_height <<<"$Q5V_BAR_BOUNDS"
    import -window root -crop "${bar_width}x${bar_height}+$((x + Q5V_PANEL_LEFT + bar_x))+$((y + Q5V_PANEL_TOP + bar_y))" png:- 2>/dev/null |
        convert - -format '%[fx:round(100 * mean.b - 100 * mean.r)]' info:
}

# True when the bar of $window shows at least percent.
bar_at_least() {
    [ "$(bar_percent)" -ge "$1" ]
}

# Waits until the bar of $window shows at least percent (the transfer is under way), at
# most tenths tenths of a second.
wait_for_bar() {
    q5v_poll_within "$2" bar_at_least "$1"
}

# Presses "Execute" in the demo's $window, then, once the bar moves, asks to quit with
# how ("exit-button" or "alt+F4"), and waits for the question. Leaves the focus on it.
ask_during_update() {
    local how="$1" question
    q5v_click_control "$window" execute
    # The whole transfer takes about 3 s: ask once the bar has begun to move.
    wait_for_bar 3 300 || fail "the bar did not move within 30 s"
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

# True while the process pid shows a box named exactly name (one check, no wait).
box_up() {
    [ -n "$(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1)" ]
}

# True once process pid has ended.
ended() {
    ! kill -0 "$1" 2>/dev/null
}

# The program (pid, by default the last started) must end with status within the
# generous bound that a loaded machine needs to act on an event.
expect_status() {
    local status="$1" pid="${2:-$last_pid}" got=0
    q5v_poll_within 300 ended "$pid" || fail "the program did not end within 30 s"
    wait "$pid" || got=$?
    [ "$got" -eq "$status" ] || fail "the program ended with status $got, expected $status"
}

# One whole session of the demo without the mouse. The input list has the focus first;
# input_keys choose its port, Tab moves to the output list and on to "Execute", Space
# runs the update, Return dismisses the box, which must be named box_name, and Tab
# then Space press "Exit".
keyboard_run() {
    local input_keys="$1" box_name="$2"
    open_window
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
    q5v_poll_within 300 box_gone "$last_pid" "$box_name" || fail "Return left the box \"$box_name\" open"
    # Bare Xvfb has no window manager to give the focus back to the window when the box
    # closes; a desktop does.
    xdotool windowfocus --sync "$window"
    xdotool key --delay 100 Tab space
    q5v_expect_exit_status "$last_pid" 0
}

case "$case_name" in
    window)
        open_window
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
        open_window
        press_exit "$window"
        ;;

    close-button)
        open_window
        # shellcheck disable=SC2086 # "x y"
        xdotool mousemove --window "$window" $Q5V_CLOSE_BUTTON_AT click 1
        q5v_expect_exit_status "$last_pid" 0
        ;;

    arguments-ignored)
        # Arguments change nothing, but the program says, once, that it ignores them: a
        # file given to it is not taken for the image it sends.
        open_window --image "some file.bin" -x
        read -r _ _ width height <<<"$(geometry_of "$window")"
        [ "$width" -eq 402 ] && [ "$height" -eq 228 ] || fail "window is ${width}x${height} with arguments"
        press_exit "$window"
        # Its own line comes first; ALSA's library may add its own where there is no MIDI.
        head -n 1 "$scratch/stderr" | grep -q '^q5v-updater: takes no arguments and ignores them' ||
            fail "with arguments, stderr began \"$(head -n 1 "$scratch/stderr")\""
        [ "$(grep -c '^q5v-updater' "$scratch/stderr")" -eq 1 ] || fail "more than one line of the updater's own on stderr"
        ;;

    help-and-version)
        # --help and --version are answered before the program looks for a display: it
        # ends at once with status 0, display or none, and opens no window.
        for arguments in --help "-x --version"; do
            for display in "$DISPLAY" ""; do
                status=0
                # shellcheck disable=SC2086 # one argument per word
                env DISPLAY="$display" timeout 60 "$program" $arguments >"$scratch/out" 2>"$scratch/err" || status=$?
                [ "$status" -eq 0 ] || fail "$arguments (DISPLAY=\"$display\"): exit status $status"
                [ ! -s "$scratch/err" ] || fail "$arguments: stderr \"$(cat "$scratch/err")\""
                grep -qx "q5v-updater [0-9.]*: $title" "$scratch/out" || fail "$arguments: no version line in: $(cat "$scratch/out")"
                [ "$(xdotool search --name "^${title}\$" 2>/dev/null | wc -l)" -eq 0 ] || fail "$arguments opened a window"
            done
        done
        ;;

    window-icon)
        # The task bar and the window switcher show the window's _NET_WM_ICON: it must be
        # the product's icon, the package's own 128-pixel PNG, pixel for pixel.
        png="$Q5V_ROOT/packaging/q5v-updater-128.png"
        open_window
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
        press_exit "$window"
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
            window=$(q5v_wait_for_window "$title" "$pid") || fail "the copy $pid shows no window"
            press_exit "$window" "$pid"
        done
        ;;

    no-midi-ports)
        # This machine has no MIDI service: both lists are empty and "Execute" is
        # disabled, so clicking it opens nothing and shows no box.
        # 125: CTest's skip (SKIP_RETURN_CODE), not a pass where the case could not run.
        [ ! -e /dev/snd/seq ] || skip "this machine has a MIDI service"
        open_window
        q5v_click_control "$window" execute
        sleep 1
        xdotool search --name "^ERROR\$" >/dev/null 2>&1 && fail "Execute was enabled without ports"
        mkdir -p "$shots"
        import -window root "$shots/no-midi-ports.png"
        press_exit "$window"
        ;;

    demo)
        # The demo program: "Execute" runs a whole update against its built-in device.
        open_window
        q5v_click_control "$window" execute
        sleep 1.5
        mkdir -p "$shots"
        import -window root "$shots/demo-running.png"
        wait_for_box "$last_pid" "" 600 || fail "no box within 60 s"
        sleep 0.5
        import -window root "$shots/demo-completed.png"
        xdotool key Return
        sleep 0.5
        press_exit "$window"
        ;;

    close-shortcut)
        # The toolkit's shortcut for the close button, Alt+F4 on this platform.
        open_window
        xdotool windowfocus --sync "$window"
        # Alt stays down until the program has ended: under load the toolkit may read
        # the keyboard's state only after a quick Alt+F4 is over, and then sees F4 alone.
        xdotool keydown alt key F4
        # On a heavily loaded machine about one run in twenty misses the first press; a
        # user would press again, and a shortcut that never works still fails.
        if ! q5v_ended_within "$last_pid" 150; then
            echo "Alt+F4 pressed a second time" >&2
            xdotool key F4
        fi
        q5v_expect_exit_status "$last_pid" 0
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
            open_window
            ask_during_update "$how"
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
            press_exit "$window"
        done

        # Q, the key of "Quit", quits, with the Exit button and with Alt+F4 (the close
        # button's shortcut).
        for how in exit-button alt+F4; do
            open_window
            ask_during_update "$how"
            xdotool key q
            q5v_expect_exit_status "$last_pid" 0
        done
        ;;

    signals-before-update)
        # Before any update, what a terminal or the system sends to end the program ends it
        # at once, with status 0, as Exit does: Ctrl-C (SIGINT), SIGTERM and a closed
        # terminal (SIGHUP).
        for signal in INT TERM HUP; do
            open_window
            kill -s "$signal" "$last_pid"
            expect_status 0
            ok "SIG$signal before the update"
        done
        ;;

    quit-signals)
        # The same signals during an update of the demo (80 packets, about 3 s). Ctrl-C and
        # SIGTERM ask as Exit does: the question, left unanswered, is taken down when the
        # update completes under it, before the completion box; answered with Return, it
        # continues. A closed terminal only says so in one line on stderr. After the
        # update each of them ends the program with status 0.
        name=$(basename "$program")
        for run in "INT unanswered" "TERM Return" "HUP none"; do
            read -r signal answer <<<"$run"
            open_window
            q5v_click_control "$window" execute
            bar_moving() { [ "$(bar_percent)" -ge 3 ]; }
            q5v_poll_within 300 bar_moving || fail "SIG$signal: the bar did not move within 30 s"
            kill -s "$signal" "$last_pid"
            if [ "$signal" = HUP ]; then
                # Twice, as a dropped session often sends it (the shell, then the kernel).
                kill -s HUP "$last_pid"
                q5v_poll_within 600 box_up "$last_pid" "" ||
                    fail "SIGHUP during the update: no completion box within 60 s"
                said=$(grep -cx "$name: the terminal has closed (SIGHUP); the update goes on" "$scratch/stderr" || true)
                [ "$said" -eq 1 ] || fail "SIGHUP during the update: the line came $said times; stderr: $(cat "$scratch/stderr")"
            else
                q5v_poll_within 200 box_up "$last_pid" "Update running" ||
                    fail "SIG$signal during the update: no question within 20 s"
                if [ "$answer" = Return ]; then
                    sleep 0.3
                    xdotool windowfocus --sync "$(xdotool search --all --onlyvisible --pid "$last_pid" --name '^Update running$' | head -n 1)"
                    xdotool key Return
                fi
                q5v_poll_within 600 box_up "$last_pid" "" ||
                    fail "SIG$signal, then $answer: no completion box within 60 s"
            fi
            ! box_up "$last_pid" "Update running" || fail "SIG$signal, then $answer: the question is up with the completion box"
            ended "$last_pid" && fail "SIG$signal during the update ended the program"
            sleep 0.3
            xdotool windowfocus --sync "$(xdotool search --all --onlyvisible --pid "$last_pid" --name '^$' | head -n 1)"
            xdotool key Return
            box_gone() { ! box_up "$last_pid" ""; }
            q5v_poll_within 200 box_gone || fail "SIG$signal: Return left the completion box up"
            ! box_up "$last_pid" "Update running" || fail "SIG$signal, then $answer: the question outlived the completion box"
            kill -s "$signal" "$last_pid"
            expect_status 0
            ok "SIG$signal during the update, then $answer, then SIG$signal after it"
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
        wm_class=$(sed -n 's/^StartupWMClass=//p' "$Q5V_ROOT/packaging/q5v-updater.desktop")
        [ -n "$wm_class" ] || fail "the desktop entry names no StartupWMClass"
        open_window
        # Both parts, the instance and the class, are the application's name.
        read_class=$(xprop -id "$window" WM_CLASS)
        [ "$read_class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
            fail "the window has $read_class; the desktop entry names \"$wm_class\""
        press_exit "$window"
        ;;

    *)
        fail "unknown case $case_name"
        ;;
esac

echo "PASS: $case_name"
