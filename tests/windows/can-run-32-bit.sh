#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whether this kernel runs 32-bit x86 programs, found out by running one: a 96-byte static
# program, written here, that only exits with status 42. Some kernels of the machines we
# build on have no 32-bit support at all, and nothing short of running one tells for sure.
# Exits 0 when it ran; otherwise exits 1 and says why on stdout in one line.
#   can-run-32-bit.sh [folder to write the probe in; default: a new temporary folder]
set -uo pipefail

case "${1:-}" in
    -h|--help) sed -n '3,7{s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) sed -n '3,7{s/^# \{0,1\}//;p}' "$0" >&2; exit 2 ;;
esac

folder=${1:-$(mktemp -d)} || exit 1
mkdir -p "$folder" && probe=$(mktemp "$folder/probe-32-bit.XXXXXX") || exit 1
errors=$(mktemp) || exit 1
trap 'rm -f "$probe" "$errors"; [ -n "${1:-}" ] || rmdir "$folder"' EXIT

# ELF header, one loadable segment at 0x08048000, then: mov eax,1; mov ebx,42; int 0x80.
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$probe"
printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' >>"$probe"
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' >>"$probe"
printf '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08' >>"$probe"
printf '\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00' >>"$probe"
printf '\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >>"$probe"
chmod +x "$probe"

# The shell's own word on a killed child goes to the file too.
{ "$probe"; } 2>"$errors"
status=$?
why=$(tr -s '\n' ' ' <"$errors" | sed 's/ $//')
case "$status" in
    42) exit 0 ;;
    # The kernel refuses the format; a folder mounted noexec would say "Permission denied".
    126) echo "a 32-bit program cannot be started here: ${why:-status 126}" ;;
    *)   if [ "$status" -gt 128 ]; then
             echo "a 32-bit program did not run here: it was killed by signal $((status - 128)) ($(kill -l "$status"))"
         else
             echo "a 32-bit program did not run here: it ended with status $status${why:+ ($why)}"
         fi ;;
esac
exit 1
