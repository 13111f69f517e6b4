#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Inside the system test's VM: the Windows updater under wine, whose ALSA driver lists the
# sequencer's ports, updates q5v-emulator behind a virtual raw MIDI device read at the DIN
# rate (the sequencer port "VirMIDI 0-0", the device file /dev/snd/midiC0D0). Passes when
# the updater shows "Version update completed!" and the emulator's flash equals the image.
# Not part of CI: wine 8's ALSA driver frames every buffer it is given as a SysEx of its
# own (an F0 before a piece that lacks it, an F7 after), so a SysEx sent in pieces reaches
# the device as pieces, which it rejects; the updater then ends with its time-out box.
# Run it from the host, with a guest CPU wine can start on (on the default "max" model every
# wine process is killed):
#   Q5V_VM_KERNEL_ARGS=clearcpuid=smap tests/system/vm-run.sh --timeout 1500 --rw OUT \
#       tests/windows/wine-over-alsa.sh BUILD WINDOWS-BUILD IMAGE OUT
# BUILD holds bin/q5v-emulator, WINDOWS-BUILD the tests and the wine prefix that
# ./scripts/test-windows made; OUT receives the logs.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/windows-common.sh"

build=$1 windows_build=$2 image=$3 out=$4

[ -n "${Q5V_VM:-}" ] || fail "this runs inside the VM: tests/system/vm-run.sh ... $0 ..."
[ -d "$windows_build/wine-prefix" ] || fail "no wine prefix in $windows_build: run ./scripts/test-windows first"
mkdir -p "$out"
# Our programs are 64-bit: wine's 64-bit loader starts them whatever of wine32 is there.
wine=$(PATH="$PATH:/usr/lib/wine" command -v wine64) || fail "wine64 is missing"
export WINELOADER=$wine

# A copy of the host's prefix: making one under the emulated CPU takes minutes.
cp -a "$windows_build/wine-prefix" /tmp/wine-prefix
export WINEPREFIX=/tmp/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:7
display_up() { xdpyinfo >/dev/null 2>&1; }
q5v_poll_within 600 display_up || fail "Xvfb did not start"

"$build/bin/q5v-emulator" --rawmidi /dev/snd/midiC0D0 --expect "$image" --timeout 1200 >"$out/emulator.log" 2>&1 &
emulator=$!

start=$SECONDS
wineserver --persistent
"$wine" wineboot >/dev/null 2>&1 </dev/null
"$wine" explorer /desktop=Default,1280x1024 >/dev/null 2>&1 </dev/null &
if q5v_poll_within 1200 q5v_windows_desktop_shown; then
    echo "wine up after $((SECONDS - start)) s"
else
    echo "wine's desktop did not come up within $((SECONDS - start)) s; going on without it"
fi

start=$SECONDS
updater=0
Q5V_DEVICE_PORT="VirMIDI 0-0" "$wine" "$windows_build/tests/q5v_windows_port_tests.exe" >"$out/updater.log" 2>&1 </dev/null || updater=$?
echo "updater under wine: status $updater after $((SECONDS - start)) s"
tail -n 15 "$out/updater.log"

emulator_status=0
wait "$emulator" || emulator_status=$?
echo "q5v-emulator: status $emulator_status"
tail -n 5 "$out/emulator.log"
wineserver --kill || true
[ "$updater" -eq 0 ] && [ "$emulator_status" -eq 0 ]
