#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scripts' command lines, as a user meets them: --help prints the comment at the top of
# each script as plain text, and an option a script does not know is refused with that text,
# before anything is installed or built. Also the firmware image that ./scripts/run and
# ./scripts/package are given: one that is missing or cannot be read is said to be so.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

root=$Q5V_ROOT
scratch=$(mktemp -d)
# Others may look in: the unreadable image below must be unreadable for its mode alone.
chmod 755 "$scratch"
q5v_at_exit 'rm -rf "$scratch"'

# Every script a user runs, and the two that are sourced but say what they are when run.
scripts=(test run package bench build-windows fuzz reliability test-sanitizers test-windows)
sourced=(common.sh windows-common.sh)

for name in "${scripts[@]}" "${sourced[@]}"; do
    script="$root/scripts/$name"
    status=0
    bash "$script" --help >"$scratch/help" 2>"$scratch/err" || status=$?
    [ "$status" -eq 0 ] || fail "$name --help: exit status $status ($(cat "$scratch/err"))"
    [ -s "$scratch/help" ] || fail "$name --help printed nothing"
    ! grep -q '^#' "$scratch/help" || fail "$name --help prints comment markers: $(grep -m 1 '^#' "$scratch/help")"
    ! grep -q 'SPDX-License-Identifier' "$scratch/help" || fail "$name --help prints the licence line"
    # The text is the script's own first comment, word for word.
    first=$(sed -n '1{/^#!/d};/SPDX-License-Identifier/d;s/^# //p;q' "$script")
    [ "$(head -n 1 "$scratch/help")" = "$first" ] || fail "$name --help begins '$(head -n 1 "$scratch/help")', not '$first'"
done
ok "--help of ${scripts[*]} ${sourced[*]}: the script's own text, without '#'"

# An unknown option: status 2, the option named, then the --help text, all on stderr.
refused=(
    "test --bogus" "test --quick --quik" "test --full --ouput-on-failure" "test -x"
    "run --bogus" "run --demo-x" "run --demo --bogus" "run --emulator --bogus"
    "run --image $root/firmware-image/placeholder.bin --bogus"
    "package --bogus" "bench --din --bogus" "build-windows --pakage"
    "fuzz --bogus" "reliability --bogus" "test-sanitizers addresss" "test-sanitizers --build-only bogus"
    "test-windows --quik" "test-windows -R Panel --bogus" "test-windows --install --bogus"
)
for row in "${refused[@]}"; do
    read -r name arguments <<<"$row"
    bogus="${arguments##* }"
    status=0
    # shellcheck disable=SC2086 # one argument per word
    "$root/scripts/$name" $arguments >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" -eq 2 ] || fail "$row: exit status $status, expected 2"
    [ ! -s "$scratch/out" ] || fail "$row: printed on stdout: $(head -n 3 "$scratch/out")"
    [ "$(head -n 1 "$scratch/err")" = "Unknown option: $bogus" ] || fail "$row: stderr began '$(head -n 1 "$scratch/err")'"
    "$root/scripts/$name" --help >"$scratch/help"
    diff <(tail -n +3 "$scratch/err") "$scratch/help" >/dev/null || fail "$row: the refusal does not give the --help text"
done
ok "${#refused[@]} unknown options refused with status 2 and the --help text"

# The image of ./scripts/run --image and ./scripts/package --image, refused before anything
# is installed or built, each for what is wrong with it.
image="$scratch/q5v.bin"
touch "$image"
chmod 000 "$image"
rows=("|--image needs the firmware image file" "$scratch/none.bin|There is no file $scratch/none.bin"
      "$scratch|$scratch is not a file")
unreadable="$image|The firmware image $image cannot be read (its permissions do not let you)"
# Root reads any file, so an unreadable one is unreadable only to someone else: as root, the
# scripts run as nobody, where nobody can reach them.
as_user=()
also=" and an unreadable file"
if [ "$(id -u)" -ne 0 ]; then
    rows+=("$unreadable")
elif setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$root/scripts/common.sh" 2>/dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    rows+=("$unreadable")
else
    echo "note: the unreadable image is not tried: run as root, and nobody cannot read $root"
    also=""
fi
for name in run package; do
    for row in "${rows[@]}"; do
        given="${row%%|*}"
        expected="${row#*|}: ./scripts/$name --image FILE takes the released 327680-byte firmware image file."
        status=0
        "${as_user[@]}" "$root/scripts/$name" --image "$given" >"$scratch/out" 2>"$scratch/err" || status=$?
        [ "$status" -eq 2 ] || fail "$name --image '$given': exit status $status, expected 2"
        [ "$(cat "$scratch/err")" = "$expected" ] || fail "$name --image '$given' said '$(cat "$scratch/err")', expected '$expected'"
    done
done
ok "run and package: --image without a file, with a missing file, a folder$also, each said"
echo "PASS"
