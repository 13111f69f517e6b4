#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows tests on a kernel that cannot run 32-bit programs, shown on any machine: each
# check runs in a jail (without-32-bit.c) that kills a process at its first 32-bit system
# call, inherited by everything it starts. There the probe must say no, a 64-bit test program
# must still start and pass through the launcher CTest uses (even with wine32 installed, whose
# loader Debian's `wine` would pick), and the installer test must skip, saying why.
#   without-32-bit-under-wine.sh <jail> <Windows build folder> <test program.exe>
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

jail=$1
build=$(cd "$2" && pwd)
program=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

[ -x "$jail" ] || fail "no jail at $jail: run it through ./scripts/test-windows, which builds it"
[ -n "${WINEPREFIX:-}" ] && [ -n "${Q5V_WINE:-}" ] || fail "no wine prefix or wine loader: run it through ./scripts/test-windows"
status=0
"$jail" true || status=$?
[ "$status" -ne 125 ] || skip "this kernel takes no seccomp filter, so no jail can be made"
[ "$status" -eq 0 ] || fail "a 64-bit program ended with status $status in the jail"

if why=$("$jail" "$here/can-run-32-bit.sh" "$build"); then
    fail "the probe ran a 32-bit program in the jail"
fi
echo "In the jail the probe says: $why"

"$jail" "$here/run-under-wine.sh" "$Q5V_WINE" "$program" --gtest_brief=1 ||
    fail "$(basename "$program") did not pass in the jail"
echo "$(basename "$program") passed in the jail"

status=0
output=$("$jail" "$here/installer-under-wine.sh" "$build" "$build/screenshots/without-32-bit" 2>&1) || status=$?
[ "$status" -eq 125 ] || fail "the installer test ended with status $status in the jail, not 125 (skipped): $output"
grep -q '^SKIP: .*32-bit' <<<"$output" || fail "the installer test skipped without saying why: $output"
echo "The installer test skips in the jail: $output"
