#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer of a build folder, made with CPack's NSIS generator into a scratch
# folder and run under wine as an administrator would run it unattended (/S): the files it
# installs, its Start menu entries, the installed demo used as demo-under-wine.sh uses it,
# then the uninstaller, after which nothing of it is left. The installer's stub is 32-bit:
# wine runs it with wine32 (./scripts/test-windows installs it, with the i386 architecture).
# On a kernel that cannot run 32-bit programs no installer can run, and the test skips
# (status 125), saying why.
#   installer-under-wine.sh <Windows build folder> <folder for screenshots>
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

build=$(cd "$1" && pwd)
shots=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

why=$("$here/can-run-32-bit.sh" "$build") || skip "$why, and the installer's stub is a 32-bit program."
q5v_require_commands makensis
[ "$(dpkg-query -W -f='${db:Status-Status}' wine32:i386 2>/dev/null)" = installed ] ||
    fail "wine32:i386 is missing, which runs the installer's 32-bit stub; ./scripts/test-windows installs it"
[ -n "${WINEPREFIX:-}" ] || fail "no wine prefix: run it through ./scripts/test-windows"

scratch=$(mktemp -d)
target_windows='C:\q5v-installer-test'
target="$WINEPREFIX/drive_c/q5v-installer-test"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Q5v System 1.20 Updater"
q5v_at_exit 'rm -rf "$scratch" "$target" "$menu"'
rm -rf "$target" "$menu"

(cd "$build" && cpack -G NSIS -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack -G NSIS failed"; }
installers=("$scratch"/cpack/*.exe)
[ "${#installers[@]}" -eq 1 ] && [ -f "${installers[0]}" ] || fail "cpack made no single installer: ${installers[*]}"
echo "Installer: $(basename "${installers[0]}"), $(stat -c %s "${installers[0]}") bytes"

# /D comes last and unquoted, as NSIS wants it.
status=0
wine "${installers[0]}" /S "/D=$target_windows" >"$scratch/install.log" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/install.log" >&2; fail "the installer ended with status $status"; }

expected=$(printf '%s\n' LICENSE.txt README.txt Uninstall.exe q5v-update.exe q5v-updater-demo.exe q5v-updater.exe)
actual=$(cd "$target" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the installer put there:
$actual
instead of:
$expected"
for entry in "Q5v System 1.20 Updater.lnk" "Uninstall.lnk"; do
    [ -f "$menu/$entry" ] || fail "no Start menu entry \"$entry\""
done

"$here/demo-under-wine.sh" "$target/q5v-updater-demo.exe" "$shots" "$build"

# The uninstaller copies itself away and goes on in the background: wait for it.
status=0
wine "$target_windows\\Uninstall.exe" /S >"$scratch/uninstall.log" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/uninstall.log" >&2; fail "the uninstaller ended with status $status"; }
uninstalled() { [ ! -e "$target" ] && [ ! -e "$menu" ]; }
Q5V_POLL_EVERY=0.5 q5v_poll_within 300 uninstalled || true
[ ! -e "$target/q5v-updater.exe" ] || fail "the uninstaller left the updater behind"
[ ! -e "$menu" ] || fail "the uninstaller left the Start menu entries behind"
echo "Installed, used and uninstalled."
