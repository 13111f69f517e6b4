#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The system test from the host: boots the VM and runs updater-over-alsa.sh in it.
#   run-system-test.sh <build dir> <firmware image>
# Exits 125 (a skip to CTest) where qemu cannot run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$1"
image="$2"
out="$build/system-test"

source "$here/../../scripts/common.sh"
# What the guest uses from the host, as it runs the host's own programs. ./scripts/test
# installs it before the tests; vm-run.sh checks its own packages and skips without them.
q5v_require_packages "${Q5V_SYSTEM_TEST_PACKAGES[@]}" "${Q5V_CONTRIB_PACKAGES[@]}" imagemagick xvfb xauth xdotool x11-utils

rm -rf "$out"
mkdir -p "$out"
echo "Screenshots and logs go to $out"
exec "$here/vm-run.sh" --timeout 2700 --rw "$out" \
    "$here/updater-over-alsa.sh" "$build" "$image" "$out"
