#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows demo under wine, used as a user would: Execute, the completion box, Exit with
# status 0. Runs in the wine prefix and on the display that ./scripts/test-windows set up,
# whose virtual desktop holds every window of the program. Clicks go to that desktop (keys
# sent with the X test extension do not reach wine's windows there); what the program shows
# is read off screenshots with tesseract, so the window must also repaint by itself
# (app/RepaintFallback.h).
#   demo-under-wine.sh <q5v-updater-demo.exe> <folder for screenshots> <Windows build folder>
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

demo=$1
shots=$2
mkdir -p "$shots"
q5v_require_commands "${Q5V_WINE:-wine64}" xdotool import convert tesseract
# The window's layout, as every test of it reads it, from the build the demo was made in.
q5v_load_panel_layout "$3"
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] && [ -n "${Q5V_WINE:-}" ] ||
    fail "no wine prefix, wine loader or display: run it through ./scripts/test-windows"

desktop=$(xdotool search --name '^Default - Wine desktop$' | head -n 1) || true
[ -n "$desktop" ] || fail "wine's virtual desktop is not up"

# The window and its boxes are centred on the 1280 x 1024 desktop: the middle is read,
# enlarged and in grey, which tesseract reads far better than the whole blue desktop.
screen_text() {
    import -window "$desktop" "$shots/screen.png" 2>/dev/null || return 0
    convert "$shots/screen.png" -crop 640x400+320+312 +repage -colorspace Gray -resize 200% "$shots/middle.png"
    tesseract "$shots/middle.png" - 2>/dev/null | tr '\n' ' '
}

# Waits up to seconds for the screen to show (or, with "not", no longer show) a pattern.
wait_for_text() {
    local mode=$1 word=$2 seconds=$3 deadline
    deadline=$(q5v_deadline_in $((seconds * 1000)))
    while q5v_before "$deadline"; do
        kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended while waiting for \"$word\""
        if screen_text | grep -q -- "$word"; then
            [ "$mode" = shows ] && return 0
        else
            [ "$mode" = not ] && return 0
        fi
        sleep 0.5
    done
    fail "after $seconds s the screen still does $([ "$mode" = shows ] && echo "not ")show \"$word\": $(screen_text)"
}

# The window (402 x 228) and the box (its OK button 636, 556) are centred on the
# 1280 x 1024 desktop, and wine draws the window with the toolkit's own title bar, as bare
# Xvfb shows it: the panel's controls lie where window.sh says, from that corner.
readonly window_left=$(((1280 - 402) / 2)) window_top=$(((1024 - 228) / 2))
readonly ok_button="636 556"

# Clicks at x y of the desktop.
click() {
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove --window "$desktop" $1 click 1
}

# Clicks at x y of the panel.
click_panel() {
    local x y
    read -r x y <<<"$1"
    click "$((window_left + Q5V_PANEL_LEFT + x)) $((window_top + Q5V_PANEL_TOP + y))"
}

"$Q5V_WINE" "$demo" >"$shots/demo.log" 2>&1 </dev/null &
demo_pid=$!
q5v_at_exit 'kill "$demo_pid" 2>/dev/null || true'

wait_for_text shows Updater 60
cp "$shots/screen.png" "$shots/demo-window.png"
click_panel "$Q5V_EXECUTE_AT"
# The byte count moving: the window repaints by itself while the update runs. Without the
# fallback it would still read 0/327680 under the box at the end.
wait_for_text shows '[1-9][0-9]*/327680' 60
cp "$shots/screen.png" "$shots/demo-progress.png"
wait_for_text shows "Version update completed" 120
cp "$shots/screen.png" "$shots/demo-completed.png"
click "$ok_button"
wait_for_text not "Version update completed" 30
click_panel "$Q5V_EXIT_AT"
q5v_expect_exit_status "$demo_pid" 0 600
echo "The demo completed its update and Exit ended it with status 0."
