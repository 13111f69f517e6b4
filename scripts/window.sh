# SPDX-License-Identifier: GPL-3.0-or-later
# The updater's window as the scripts and tests see it from outside: its title, where its
# controls are, a virtual X server to show it on, and waits for it and its boxes.
# Sourced by common.sh, not run. Needs xvfb, x11-utils and xdotool.

# The title of the window, as the desktop entry's Name.
Q5V_WINDOW_TITLE="Q5v System 1.20 Updater"
# The panel, where the controls are, starts this far right and down of the window's corner
# (the toolkit's own title bar; bare Xvfb has no window manager to add a frame).
Q5V_PANEL_LEFT=1
Q5V_PANEL_TOP=27
# The close button of the toolkit's title bar, in window coordinates: the rightmost one.
Q5V_CLOSE_BUTTON_AT="387 13"

# Where the panel's controls are, in panel coordinates, as a configured build folder holds
# them: the build writes them from the very table the panel is laid out by
# (cmake/PanelLayout.cmake). For each of INPUT_LIST, OUTPUT_LIST, EXECUTE, EXIT, BAR and
# STATUS it sets Q5V_<control>_BOUNDS, "x y width height", and Q5V_<control>_AT, the
# middle "x y" where a click on it lands. Fails, saying so, where there is none.
q5v_load_panel_layout() {
    local layout="$1/generated/panel-layout.sh"
    if [ ! -f "$layout" ]; then
        echo "There is no $layout: the panel's layout comes from a configured build folder." >&2
        return 1
    fi
    # shellcheck source=/dev/null # written by the build
    source "$layout"
}

# A virtual X server for the GUI tests. Bare Xvfb has no window manager, so the atoms
# JUCE only looks up (never creates) do not exist, and Xlib then ends a test process on
# BadAtom. Interning them once, on a server that keeps them (-noreset), avoids that.
q5v_start_xvfb() {
    local fifo display_number=""
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -displayfd: Xvfb picks a free display itself and reports it, so parallel tests never collide.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    Q5V_XVFB_PID=$!
    read -r -t "$(( ${Q5V_XVFB_WAIT:-60} * Q5V_TIME_SCALE ))" display_number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$display_number" ]; then
        kill "$Q5V_XVFB_PID" 2>/dev/null || true
        echo "Could not start a virtual X server (Xvfb)." >&2
        return 1
    fi
    export DISPLAY=":$display_number"
    local atom
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
                _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_WINDOW_TYPE \
                _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_ALLOWED_ACTIONS \
                _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE \
                _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION \
                _KDE_NET_WM_WINDOW_TYPE_OVERRIDE; do
        xprop -root -format _Q5V_WM_ATOM 32a -set _Q5V_WM_ATOM "$atom"
    done
    q5v_at_exit 'kill "$Q5V_XVFB_PID" 2>/dev/null || true'
}

# Prints the id of the first visible top-level window named exactly name (of process pid,
# when given) once there is one; fails after tenths tenths of a second on the clock
# (default 300). The toolkit creates a window at a default size and place and maps it only
# once it is laid out, so an unmapped match is not yet the window the user sees. A box is
# such a window too (the completion box has an empty name). A pid that has ended ends the
# wait at once.
q5v_wait_for_window() {
    local name="$1" pid="${2:-}" deadline found=""
    deadline=$(q5v_deadline_in $(( ${3:-300} * 100 )))
    while :; do
        if [ -n "$pid" ]; then
            found=$(xdotool search --all --onlyvisible --pid "$pid" --name "^${name}\$" 2>/dev/null | head -n 1 || true)
        else
            found=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1 || true)
        fi
        [ -n "$found" ] && { echo "$found"; return 0; }
        [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
        q5v_before "$deadline" || return 1
        sleep "$Q5V_POLL_EVERY"
    done
}

# Clicks the panel of window at panel coordinates x y.
q5v_click_panel() {
    local window="$1" x="$2" y="$3"
    xdotool mousemove --window "$window" $((x + Q5V_PANEL_LEFT)) $((y + Q5V_PANEL_TOP)) click 1
}

# Clicks a control of window by name: execute, exit, input-list or output-list (after
# q5v_load_panel_layout).
q5v_click_control() {
    local window="$1" at
    case "$2" in
        execute)     at=$Q5V_EXECUTE_AT ;;
        exit)        at=$Q5V_EXIT_AT ;;
        input-list)  at=$Q5V_INPUT_LIST_AT ;;
        output-list) at=$Q5V_OUTPUT_LIST_AT ;;
        *) echo "q5v_click_control: no control named $2" >&2; return 1 ;;
    esac
    # shellcheck disable=SC2086 # "x y"
    q5v_click_panel "$window" $at
}
