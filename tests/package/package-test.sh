#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack from a configured and built tree,
# unpacked into a scratch root (nothing on this system is touched), its contents, control
# fields and desktop entry checked, and the installed updater started from where it landed.
#   package-test.sh <build folder>
set -euo pipefail

[ "$#" -eq 1 ] || { echo "usage: $0 <build folder>" >&2; exit 2; }
build="$(cd "$1" && pwd)"

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

# dpkg-dev: dpkg-shlibdeps, which CPack runs for the dependencies; the rest checks the result.
q5v_install_packages dpkg-dev desktop-file-utils file binutils imagemagick xvfb xauth xdotool x11-utils

title="Q5v System 1.20 Updater"
package=q5v-updater
expected_files=(
    ./usr/bin/q5v-emulator
    ./usr/bin/q5v-updater
    ./usr/share/applications/q5v-updater.desktop
    ./usr/share/icons/hicolor/128x128/apps/q5v-updater.png
    ./usr/share/icons/hicolor/scalable/apps/q5v-updater.svg
)
# What JUCE opens with dlopen and the window cannot do without; shlibdeps never sees these.
required_depends=(libx11-6 libxext6 libxinerama1 libxrandr2 libxcursor1 libasound2 libfreetype6 fontconfig-config)

scratch=$(mktemp -d)
updater_pid=""
Q5V_XVFB_PID=""
cleanup() {
    [ -n "$updater_pid" ] && kill "$updater_pid" 2>/dev/null || true
    [ -n "$Q5V_XVFB_PID" ] && kill "$Q5V_XVFB_PID" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

# Bare package names of a Depends-style field: no versions, no architectures, alternatives split.
names_of() {
    tr ',|' '\n\n' <<<"$1" | sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | sed '/^$/d'
}

# ---- make the package -----------------------------------------------------------------
[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake: is it a configured build folder?"
# The cpack of the CMake that configured the folder; it builds what is out of date first.
cpack=$(sed -n 's/^CMAKE_CPACK_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
[ -x "$cpack" ] || cpack=cpack
(cd "$build" && "$cpack" --config CPackConfig.cmake -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }

debs=("$scratch"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb="${debs[0]}"
arch=$(dpkg --print-architecture)
case "$(basename "$deb")" in
    "${package}_"*"_${arch}.deb") ok "cpack made $(basename "$deb")" ;;
    *) fail "unexpected package file name $(basename "$deb")" ;;
esac

# ---- control fields -------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', expected $arch"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\.invalid\>$ ]] || fail "Maintainer '$(field Maintainer)' is not a placeholder .invalid address"
description=$(field Description)
[ -n "$description" ] && [ "$(wc -l <<<"$description")" -eq 1 ] || fail "Description is not one line: $description"
ok "Package $package, Architecture $arch, Maintainer $(field Maintainer)"
ok "Description: $description"

# The version is the project's, and it owns up to the placeholder image when that is embedded.
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
image=$(sed -n 's/^Q5V_FIRMWARE_IMAGE:FILEPATH=//p' "$build/CMakeCache.txt")
version=$(field Version)
[ -n "$project_version" ] && [ -f "$image" ] || fail "cannot read the project version or the image from $build/CMakeCache.txt"
if [ "$(sha256sum <"$image")" = "$(sha256sum <"$Q5V_ROOT/firmware-image/placeholder.bin")" ]; then
    [ "$version" = "${project_version}~placeholder" ] || fail "Version '$version' hides the placeholder image"
    grep -q PLACEHOLDER <<<"$description" || fail "Description hides the placeholder image"
    ok "Version $version, marked as carrying the placeholder image"
else
    [ "$version" = "$project_version" ] || fail "Version '$version', expected $project_version"
    ! grep -qi placeholder <<<"$version $description" || fail "a real image's package says placeholder"
    ok "Version $version"
fi

# ---- the file list --------------------------------------------------------------------
dpkg-deb -c "$deb" >"$scratch/contents"
grep -v '^d' "$scratch/contents" | awk '{ print $6 }' | sort >"$scratch/files"
printf '%s\n' "${expected_files[@]}" | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" >&2 || fail "the package holds other files than expected (- missing, + extra)"
if awk '$2 != "root/root" { bad = 1 } END { exit !bad }' "$scratch/contents"; then
    fail "not everything in the package belongs to root"
fi
for binary in q5v-updater q5v-emulator; do
    grep -q "^-rwxr-xr-x .* \./usr/bin/$binary\$" "$scratch/contents" || fail "usr/bin/$binary is not mode 0755"
done
ok "file list is exactly: ${expected_files[*]} (all root-owned, programs 0755)"

# ---- unpack into a scratch root -------------------------------------------------------
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for binary in q5v-updater q5v-emulator; do
    [ -x "$root/usr/bin/$binary" ] || fail "$binary is not executable after unpacking"
    file -b "$root/usr/bin/$binary" | grep -q '^ELF .*executable' || fail "$binary is not an ELF executable"
    ! ldd "$root/usr/bin/$binary" | grep -q 'not found' || fail "$binary links a library that is missing here"
done
ok "unpacked into a scratch root with dpkg-deb -x; both programs are ELF executables with every library found"

# ---- dependencies ---------------------------------------------------------------------
depends=$(field Depends)
recommends=$(field Recommends 2>/dev/null || true)
mapfile -t depend_names < <(names_of "$depends")
mapfile -t recommend_names < <(names_of "$recommends")
[ "${#depend_names[@]}" -gt 0 ] || fail "the package has no Depends"

has() { local wanted="$1"; shift; printf '%s\n' "$@" | grep -qx -- "$wanted"; }

for name in "${depend_names[@]}" "${recommend_names[@]}"; do
    case "$name" in *-dev|*-dev-*|*-dbg) fail "depends on the development package $name" ;; esac
done
# One query for all, as each apt-cache start takes a while; it says nothing in its status
# about names it does not know, so compare the names it found.
unknown=$(comm -23 <(printf '%s\n' "${depend_names[@]}" "${recommend_names[@]}" | sort -u) \
                   <(apt-cache show --no-all-versions "${depend_names[@]}" "${recommend_names[@]}" 2>/dev/null \
                         | sed -n 's/^Package: //p' | sort -u))
[ -z "$unknown" ] || fail "no Debian package is called:" $unknown
for name in "${required_depends[@]}"; do
    has "$name" "${depend_names[@]}" || fail "Depends lacks $name"
done
ok "Depends: $depends"
ok "no -dev package; every name is a Debian package; includes ${required_depends[*]}"
[ -n "$recommends" ] && ok "Recommends: $recommends"

# Every library the programs link or name for dlopen must come with the package.
owner_of() {
    dpkg -S "*/$1" 2>/dev/null | grep -E "^[^:]+(:$arch)?: /(usr/)?lib/" | sed 's/[:,].*//' | sort -u | head -n 1
}
libraries=$(for binary in q5v-updater q5v-emulator; do
                readelf -d "$root/usr/bin/$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
                strings -a "$root/usr/bin/$binary" | grep -oE '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' || true
            done | sort -u)
for library in $libraries; do
    owner=$(owner_of "$library")
    [ -n "$owner" ] || fail "the programs use $library, which no installed package provides"
    has "$owner" "${depend_names[@]}" "${recommend_names[@]}" \
        || fail "the programs use $library from $owner, which the package neither depends on nor recommends"
done
ok "every library the programs link or name for dlopen comes from a package in Depends or Recommends:" $libraries

# ---- desktop entry and icons ----------------------------------------------------------
desktop="$root/usr/share/applications/q5v-updater.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Name)" = "$title" ] || fail "Name is '$(key Name)', expected '$title'"
[ "$(key Terminal)" = "false" ] || fail "Terminal is '$(key Terminal)'"
[ "$(key Categories)" = "AudioVideo;Audio;Midi;" ] || fail "Categories is '$(key Categories)'"
exec_program=$(key Exec | awk '{ print $1 }')
[ "$exec_program" = "q5v-updater" ] && [ -x "$root/usr/bin/$exec_program" ] || fail "Exec '$(key Exec)' is not the installed updater"
icon=$(key Icon)
png="$root/usr/share/icons/hicolor/128x128/apps/$icon.png"
svg="$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
[ -f "$png" ] && [ -f "$svg" ] || fail "Icon '$icon' has no PNG and SVG of that name in hicolor"
[ "$(identify -format '%m %wx%h' "$png")" = "PNG 128x128" ] || fail "the 128x128 icon is $(identify -format '%m %wx%h' "$png")"
[ "$(file -b --mime-type "$svg")" = "image/svg+xml" ] || fail "the scalable icon is not SVG"
ok "desktop-file-validate passes; Name '$title', Exec $exec_program, Terminal=false, Categories AudioVideo;Audio;Midi;"
ok "Icon $icon: a 128x128 PNG and an SVG under share/icons/hicolor"

# ---- the installed programs run -------------------------------------------------------
"$root/usr/bin/q5v-emulator" --help >"$scratch/emulator-help" || fail "q5v-emulator --help failed"
grep -q '^Usage: q5v-emulator' "$scratch/emulator-help" || fail "q5v-emulator --help printed no usage"
ok "installed q5v-emulator --help exits 0 with its usage"

q5v_start_xvfb
trap cleanup EXIT
program="$root/usr/bin/q5v-updater"
"$program" >"$scratch/updater.log" 2>&1 &
updater_pid=$!

window=""
for _ in $(seq 1 300); do
    # Mapped only once laid out: before that its geometry is the toolkit's default.
    window=$(xdotool search --all --onlyvisible --pid "$updater_pid" --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$updater_pid" 2>/dev/null || { cat "$scratch/updater.log" >&2; fail "the installed updater ended before showing its window"; }
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled \"$title\" within 30 s"
[ "$(readlink "/proc/$updater_pid/exe")" = "$program" ] || fail "the window's process is not the installed program"
ok "the installed $program shows its window \"$title\""

sleep 0.5
# "Exit", window-relative: the panel sits 1 pixel right and 27 down of the window's corner.
xdotool mousemove --window "$window" 336 189 click 1
for _ in $(seq 1 300); do
    kill -0 "$updater_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$updater_pid" 2>/dev/null && fail "the updater did not end after \"Exit\""
status=0
wait "$updater_pid" || status=$?
updater_pid=""
[ "$status" -eq 0 ] || { cat "$scratch/updater.log" >&2; fail "the updater ended with status $status after \"Exit\""; }
ok "\"Exit\" ends it with status 0"

echo "PASS: package"
