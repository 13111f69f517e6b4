#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside the VM (scripts/bench --system calls it): how large a burst of notes, sent at
# full speed by q5v-emulator just before its answer, the updater's sequencer input reads
# the answer after. q5v-burst-probe sends the identity request and reads through the
# updater's own input; each size is tried a few times against a fresh emulator.
#   burst-over-alsa.sh <build dir> <folder for logs and the rows> [SIZES...]
# Writes the table rows to <folder>/burst-rows.md.
set -euo pipefail

build="$1"
out="$2"
shift 2
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1900 2000 4000 10000 20000 50000)
tries=3
probe="$build/bin/q5v-burst-probe"
emulator="$build/bin/q5v-emulator"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

# The sequencer address (client:port) of the port named $2 in `aconnect $1` (-i sources,
# -o destinations), once there is one.
address_of() {
    q5v_poll_within 200 address_now "$@"
}

# The same, now: fails while there is no such port.
address_now() {
    local address
    address=$(aconnect "$1" | awk -v want="$2" '
        /^client / { client = $2; sub(/:$/, "", client); next }
        /^ +[0-9]+ / {
            name = $0; sub(/^ +[0-9]+ \047/, "", name); sub(/ *\047.*$/, "", name)
            if (name == want) { print client ":" $1; exit }
        }')
    [ -n "$address" ] && echo "$address"
}

: >"$out/burst-rows.md"
for notes in "${sizes[@]}"; do
    whole=0
    for try in $(seq 1 "$tries"); do
        log="$out/burst-$notes-$try-emulator.log"
        "$emulator" --keep-running --timeout 60 --fault "identify=52/4B+notes:$notes" >"$log" 2>&1 &
        emulator_pid=$!
        q5v_poll_within 200 grep -q "ready" "$log" || { echo "the emulator did not start: $(cat "$log")" >&2; exit 1; }
        destination=$(address_of -o "Q5v Emulator") && source=$(address_of -i "Q5v Emulator") \
            || { echo "no emulator ports: $(cat "$log")" >&2; exit 1; }
        result=$("$probe" "$destination" "$source") && whole=$((whole + 1)) || true
        echo "burst of $notes notes, try $try: $result"
        kill "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
    done
    echo "| Over ALSA (VM): a burst of $notes notes at full speed just before an answer, read by the updater's input | answer read whole $whole of $tries times | – | – |" \
        >>"$out/burst-rows.md"
done
cat "$out/burst-rows.md"
