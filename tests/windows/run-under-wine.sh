#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How CTest starts a Windows test program: under wine, as `wine PROGRAM ARGS...`.
#   run-under-wine.sh <wine> <program.exe> [arguments...]
# The program's output passes through as it comes. The last line, on stderr, says how it
# ended: wine did not start it (in wine's words), it ended with status N (and whether it
# printed anything at all), it died of signal S, or it was ended before the time-out.
# Many wine processes starting at once on one wineserver now and then fail to start the
# program at all ("Application could not be started ... ShellExecuteEx failed"). The
# program has not run then, so it is started again, up to three times; any other outcome,
# a test's failure among them, is passed on as it is.
# A test that hangs under wine shows where: 30 s before the test's time-out
# (Q5V_TEST_TIMEOUT seconds, which the build sets with CTest's TIMEOUT; CTest's default of
# 1500 without it), every thread's stack of the program's wine processes is printed
# (winedbg's "bt all"), and they are ended.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
# The launcher reads the program's status itself: a failing command must not end it.
set +e

wine=$1
shift
program=$1
name=$(basename "$program")
work=$(mktemp -d)
q5v_at_exit 'rm -rf "$work"'

test_timeout=${Q5V_TEST_TIMEOUT:-1500}
case "$test_timeout" in ''|*[!0-9]*) echo "run-under-wine: Q5V_TEST_TIMEOUT wants whole seconds, not '$test_timeout'" >&2; exit 2 ;; esac
# From the launcher's start, which is the test's: the stacks take about 5 s, the program's
# end up to 5 more, well inside the 30 s left (half the time-out, when it is short).
dump_lead=$(( test_timeout > 60 ? 30 : test_timeout / 2 ))
dump_deadline=$(( $(q5v_now_ms) + (test_timeout - dump_lead) * 1000 ))

say() { echo "run-under-wine: $*" >&2; }

# What wine says when it could not start the program; a crash of a program that ran is not
# among them ("wine: Unhandled page fault ...").
Q5V_WINE_DID_NOT_START='ShellExecuteEx failed|Application could not be started|wine: cannot find|wine: could not load|wine: could not exec|wine: failed to|is not owned by you|Exec format error|wine client error'
# Of those, what passes: wine's own trouble with many processes starting at once.
Q5V_WINE_MAY_START_LATER='ShellExecuteEx failed'

# Every process below pid, deepest first: wine starts the program's processes from its own.
descendants_of() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        descendants_of "$child"
        echo "$child"
    done
}

# The stack of every thread of every wine process of the program, on stderr: winedbg's
# "bt all" covers every process of the prefix, and only those of this program's name are
# kept (another test running the same program at once shows up too, under its own id).
print_stacks() {
    local stacks="$work/stacks"
    timeout 60 "$wine" winedbg --command "bt all" >"$stacks" 2>&1 </dev/null
    local kept want
    want=$(tr '[:upper:]' '[:lower:]' <<<"$name")
    [[ "$want" == *.exe ]] || want+=.exe
    kept=$(WANT="\\$want):" awk '
        /^Backtracing for thread / { keep = index(tolower($0), ENVIRON["WANT"]) > 0 }
        keep' "$stacks")
    if [ -n "$kept" ]; then
        echo "$kept" >&2
    else
        say "winedbg gave no stack of $name; it said:"
        tail -n 20 "$stacks" >&2
    fi
}

# Ends process pid and every process it started: TERM first, then KILL what is left 5 s on.
end_tree() {
    local pids
    pids=$(descendants_of "$1"; echo "$1")
    # shellcheck disable=SC2086 # one pid per word
    kill -TERM $pids 2>/dev/null
    all_ended() { local pid; for pid in $pids; do q5v_ended "$pid" || return 1; done; }
    # shellcheck disable=SC2086
    q5v_poll_within 50 all_ended || kill -KILL $pids 2>/dev/null
}

# One start of the program. Its output goes through tee as it comes, and is kept to be read
# afterwards. Sets status, and timed_out when it was ended before the time-out.
run_once() {
    rm -f "$work/out" "$work/err"
    mkfifo "$work/out" "$work/err"
    tee "$work/output" <"$work/out" &
    local tee_out=$!
    tee "$work/errors" <"$work/err" >&2 &
    local tee_err=$!
    started_ms=$(q5v_now_ms)
    "$@" >"$work/out" 2>"$work/err" &
    wine_pid=$!
    timed_out=no
    while q5v_running "$wine_pid"; do
        if ! q5v_before "$dump_deadline"; then
            timed_out=yes
            say "$name still runs $(( ($(q5v_now_ms) - started_ms) / 1000 )) s after it started, $dump_lead s before the test's time-out of $test_timeout s; the stacks of its threads:"
            print_stacks
            end_tree "$wine_pid"
            break
        fi
        sleep 0.05
    done
    wait "$wine_pid"
    status=$?
    ended_ms=$(q5v_now_ms)
    wine_pid=
    # A process the program left behind may hold its output open: what it wrote so far has
    # passed through already.
    q5v_poll_within 100 q5v_ended "$tee_out" || kill "$tee_out" 2>/dev/null
    q5v_poll_within 100 q5v_ended "$tee_err" || kill "$tee_err" 2>/dev/null
    wait "$tee_out" "$tee_err" 2>/dev/null
}

# Ended from outside (timeout, a closed terminal): the program goes too, and says so.
on_signal() {
    [ -z "${wine_pid:-}" ] || end_tree "$wine_pid"
    say "$name was ended from outside (SIG$1) after $(( ($(q5v_now_ms) - started_ms) / 1000 )) s"
    exit $(( 128 + $(kill -l "$1") ))
}
trap 'on_signal TERM' TERM
trap 'on_signal INT' INT
trap 'on_signal HUP' HUP

# The one line that says how the program ended.
ending() {
    local seconds words printed=""
    seconds=$(awk -v ms=$((ended_ms - started_ms)) 'BEGIN { printf "%.2f", ms / 1000 }')
    [ -s "$work/output" ] || [ -s "$work/errors" ] || printed=", having printed nothing"
    # What wine itself said, such as an unhandled exception of the program.
    words=$(grep -m 1 '^wine: ' "$work/errors" | tr -d '\r')
    [ -z "$words" ] || words="; wine said: $words"
    if [ "$timed_out" = yes ]; then
        say "$name was ended after $seconds s, $dump_lead s before the test's time-out of $test_timeout s; its stacks are above"
    elif [ "$status" -gt 128 ] && [ "$status" -le 192 ] && signal=$(kill -l "$status" 2>/dev/null); then
        say "$name died of signal $((status - 128)) (SIG$signal) after $seconds s$printed$words"
    else
        say "$name ended with status $status after $seconds s$printed$words"
    fi
}

for attempt in 1 2 3; do
    run_once "$wine" "$@"
    not_started=$(grep -h -m 1 -E "$Q5V_WINE_DID_NOT_START" "$work/output" "$work/errors" | head -n 1 | tr -d '\r')
    if [ "$timed_out" = no ] && [ "$status" -ne 0 ] &&
        { [ -n "$not_started" ] || [ "$status" -eq 126 ] || [ "$status" -eq 127 ]; }; then
        if [ "$attempt" -lt 3 ] && grep -q -E "$Q5V_WINE_MAY_START_LATER" <<<"$not_started"; then
            say "wine did not start $name (attempt $attempt of 3, status $status): ${not_started:-it said nothing}; starting it again"
            sleep 1
            continue
        fi
        say "wine did not start $name (status $status): ${not_started:-it said nothing}"
        exit "$status"
    fi
    ending
    exit "$status"
done
