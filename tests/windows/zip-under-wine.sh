#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows ZIP of a build folder: made with CPack into a scratch folder, its exact file
# list, programs that import only Windows' own DLLs (nothing else is shipped beside them),
# then unzipped and its demo run under wine as demo-under-wine.sh runs it.
#   zip-under-wine.sh <Windows build folder> <folder for screenshots>
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

build=$(cd "$1" && pwd)
shots=$2
q5v_require_commands x86_64-w64-mingw32-objdump

scratch=$(mktemp -d)
q5v_at_exit 'rm -rf "$scratch"'

(cd "$build" && cpack -G ZIP -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack -G ZIP failed"; }
zips=("$scratch"/cpack/*.zip)
[ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ] || fail "cpack made no single ZIP: ${zips[*]}"
zip=${zips[0]}
folder=$(basename "$zip" .zip)
echo "Package: $(basename "$zip"), $(stat -c %s "$zip") bytes"

mkdir "$scratch/unzipped"
(cd "$scratch/unzipped" && cmake -E tar xf "$zip")

expected=$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.txt" "$folder/q5v-update.exe" "$folder/q5v-updater-demo.exe" "$folder/q5v-updater.exe")
actual=$(cd "$scratch/unzipped" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the ZIP holds:
$actual
instead of:
$expected"

cmp -s <(tr -d '\r' <"$scratch/unzipped/$folder/LICENSE.txt") "$Q5V_ROOT/LICENSE" || fail "LICENSE.txt is not the licence"
grep -q $'\r$' "$scratch/unzipped/$folder/README.txt" || fail "README.txt has no Windows line ends"

# What a Windows installation has of itself; a MinGW runtime DLL here would be missing there.
windows_dlls='^(advapi32|comdlg32|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|version|wininet|winmm|ws2_32|wsock32)\.dll$'
for program in q5v-updater q5v-update q5v-updater-demo; do
    exe="$scratch/unzipped/$folder/$program.exe"
    imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }')
    [ -n "$imports" ] || fail "$program.exe imports nothing: not read as a Windows program"
    others=$(grep -Ev "$windows_dlls" <<<"$imports" || true)
    [ -z "$others" ] || fail "$program.exe needs DLLs that Windows does not have: $others"
    echo "$program.exe: $(stat -c %s "$exe") bytes, imports only Windows' own DLLs"
done

# The console program from the unpacked folder answers, with no MIDI ports under wine.
status=0
"$Q5V_ROOT/tests/windows/run-under-wine.sh" "${Q5V_WINE:-wine64}" "$scratch/unzipped/$folder/q5v-update.exe" --list \
    >"$scratch/list.out" 2>"$scratch/list.err" </dev/null || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/list.err" >&2; fail "q5v-update.exe --list: exit status $status"; }
echo "q5v-update.exe --list: status 0"

# Its --help points to the README by the name the ZIP gives it beside the program, not to a
# source tree or a Linux path.
"$Q5V_ROOT/tests/windows/run-under-wine.sh" "${Q5V_WINE:-wine64}" "$scratch/unzipped/$folder/q5v-update.exe" --help \
    >"$scratch/help.out" 2>"$scratch/help.err" </dev/null || { cat "$scratch/help.err" >&2; fail "q5v-update.exe --help failed"; }
grep -q 'README\.txt beside the program' "$scratch/help.out" && ! grep -q '/usr/share' "$scratch/help.out" \
    || { cat "$scratch/help.out" >&2; fail "q5v-update.exe --help does not point to README.txt beside it"; }
echo "q5v-update.exe --help points to README.txt, which the ZIP holds beside it"

"$Q5V_ROOT/tests/windows/demo-under-wine.sh" "$scratch/unzipped/$folder/q5v-updater-demo.exe" "$shots" "$build"
