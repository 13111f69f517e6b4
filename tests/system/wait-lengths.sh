#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside the VM (scripts/bench --system calls it): how long q5v-update waits for the
# device's answer to the identity request, over the kernel's ALSA sequencer, when that
# answer never comes and when the device keeps answering with another model's identity
# reply every 0.2 ms for 20 s. A chatty device must not stretch the wait, so both should
# end 5 s after the request. With --before, the same cases run with another build's
# q5v-update too (an older commit's, say), against this build's emulator, in the same boot.
#   wait-lengths.sh <build dir> <folder for logs and the rows> [--before Q5V-UPDATE]
#                   [--before-name TEXT] [--runs N]
# Prints one row per case and build and writes them to <folder>/wait-rows.md.
set -euo pipefail

build="$1"
out="$2"
shift 2
before=""
before_name="another build"
runs=2
while [ "$#" -gt 0 ]; do
    case "$1" in
        --before) before="${2:?--before needs a q5v-update}"; shift 2 ;;
        --before-name) before_name="${2:?--before-name needs a text}"; shift 2 ;;
        --runs) runs="${2:?--runs needs a number}"; shift 2 ;;
        *) echo "wait-lengths.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
emulator="$build/bin/q5v-emulator"
port="Q5v Wait"
# The wait under test, and the most the updater adds to it on its own (an answer that was
# queued while it was held up gets this long to arrive): a wait beyond the two is stretched.
answer_wait_ms=5000
catch_up_ms=500
# 0.2 ms apart for 20 s.
refusals="identify=52/4C@0.2*100000"
mkdir -p "$out"

fail() { echo "wait-lengths: $*" >&2; exit 1; }

# Seconds since $1 (an $EPOCHREALTIME), to the millisecond.
seconds_since() {
    awk -v from="$1" -v now="$EPOCHREALTIME" 'BEGIN { printf "%.3f", now - from }'
}

# Each line of stdin with the seconds since $1 in front, as it arrives.
stamp_lines() {
    local line
    while IFS= read -r line; do
        printf '%s %s\n' "$(seconds_since "$1")" "$line"
    done
}

start_emulator() {
    local log="$1" deadline=$((SECONDS + 30))
    shift
    "$emulator" --name "$port" --keep-running --timeout 120 "$@" >"$log" 2>&1 &
    emulator_pid=$!
    until grep -q "ready" "$log"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the emulator did not start: $(cat "$log")"
        kill -0 "$emulator_pid" 2>/dev/null || fail "the emulator ended: $(cat "$log")"
        sleep 0.1
    done
}

# One run of q5v-update $1 against a fresh emulator with options $4...; the program must
# end with the box's text $3. Prints "seconds-from-start-to-that-line wait-ms".
measure_one() {
    local cli="$1" name="$2" text="$3" started status=0 seconds wait_ms
    shift 3
    start_emulator "$out/$name-emulator.log" "$@"
    started=$EPOCHREALTIME
    # The bound only keeps a broken build from hanging the run; a stretched wait of the
    # old kind lasts about 25 s here.
    timeout 120 env -u DISPLAY "$cli" --port "$port" --verbose 2>&1 | stamp_lines "$started" >"$out/$name-cli.log" \
        || status=$?
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    seconds=$(awk -v want="$text" 'substr($0, index($0, " ") + 1) == want { print $1; exit }' "$out/$name-cli.log")
    [ -n "$seconds" ] || fail "$name: no line \"$text\" (status $status): $(tail -n 5 "$out/$name-cli.log")"
    # "[     12 ms] step 1: sent 6 bytes F07E7F0601F7; no answer, status -1 after 5001 ms"
    wait_ms=$(grep -oE 'step 1: .* after [0-9]+ ms$' "$out/$name-cli.log" | tail -n 1 | grep -oE '[0-9]+ ms$' | cut -d' ' -f1)
    [ -n "$wait_ms" ] || fail "$name: --verbose gave no figure for the wait: $(tail -n 5 "$out/$name-cli.log")"
    echo "$seconds $wait_ms"
}

# One row: every run of a case with one build.
measure_case() {
    local cli="$1" build_name="$2" tag="$3" what="$4" text="$5" results="$out/wait-$3-$4.txt" run
    shift 5
    : >"$results"
    for run in $(seq 1 "$runs"); do
        measure_one "$cli" "wait-$tag-$what-$run" "$text" "$@" >>"$results"
        echo "wait, $build_name, $what, run $run: $(tail -n 1 "$results")" >&2
    done
    local description
    case "$what" in
        silent) description="q5v-update to a port that never answers (q5v-emulator --silent)" ;;
        refusals) description="q5v-update to a device that answers the identity request with another model's reply every 0.2 ms for 20 s" ;;
    esac
    awk -v d="$description" -v b="$build_name" -v t="$text" -v limit=$((answer_wait_ms + catch_up_ms)) '
        { starts = starts (NR > 1 ? ", " : "") sprintf("%.2f s", $1)
          waits = waits (NR > 1 ? ", " : "") sprintf("%d ms", $2)
          if ($2 > limit) stretched = 1 }
        END { printf "| Over ALSA (VM): %s, %s: start to \"%s\" | %s; the wait (--verbose) %s | wait 5 s | %s |\n",
                     d, b, t, starts, waits, (stretched ? "**no**" : "yes") }' "$results"
}

rows="$out/wait-rows.md"
: >"$rows"
builds=("$build/bin/q5v-update|this build|this")
[ -z "$before" ] || builds+=("$before|$before_name|before")
for entry in "${builds[@]}"; do
    IFS='|' read -r cli build_name tag <<<"$entry"
    [ -x "$cli" ] || fail "no q5v-update at $cli"
    measure_case "$cli" "$build_name" "$tag" silent "Time out error. 1-(-1)" --silent >>"$rows"
    measure_case "$cli" "$build_name" "$tag" refusals "Time out error. 1-(100)" --fault "$refusals" >>"$rows"
done
cat "$rows"
