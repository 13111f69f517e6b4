#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: made with CPack from a configured and built tree,
# unpacked into a scratch root (nothing on this system is touched), its contents, control
# fields, lintian's verdict, licence, changelog, README, manual pages, AppStream metadata and
# desktop entry checked, and the installed updater started from where it landed. Also installs the
# build folder with `cmake --install` into a scratch prefix.
#   package-test.sh [--release] [--deb FILE] <build folder>
# --release: the folder must be a Release build. --deb: check FILE, made from that folder,
# instead of making a package of it. ./scripts/package passes both.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

release=no
given_deb=""
while [ "$#" -gt 1 ]; do
    case "$1" in
        --release) release=yes; shift ;;
        --deb) given_deb="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift 2 ;;
        *) break ;;
    esac
done
[ "$#" -eq 1 ] || { echo "usage: $0 [--release] [--deb FILE] <build folder>" >&2; exit 2; }
build="$(cd "$1" && pwd)"

q5v_load_panel_layout "$build"

# Installed before the tests (./scripts/test, ./scripts/package), never from here. dpkg-dev
# brings dpkg-shlibdeps, which CPack runs for the dependencies; the rest checks the result.
q5v_require_packages dpkg-dev "${Q5V_PACKAGE_CHECK_PACKAGES[@]}" imagemagick xvfb xauth xdotool x11-utils

title=$Q5V_WINDOW_TITLE
package=q5v-updater
metainfo_id=invalid.q5v_updater.updater
expected_files=(
    ./usr/bin/q5v-emulator
    ./usr/bin/q5v-update
    ./usr/bin/q5v-updater
    ./usr/share/applications/q5v-updater.desktop
    ./usr/share/doc/q5v-updater/README.md.gz
    ./usr/share/doc/q5v-updater/changelog.Debian.gz
    ./usr/share/doc/q5v-updater/copyright
    ./usr/share/icons/hicolor/128x128/apps/q5v-updater.png
    ./usr/share/icons/hicolor/scalable/apps/q5v-updater.svg
    ./usr/share/lintian/overrides/q5v-updater
    ./usr/share/man/man1/q5v-emulator.1.gz
    ./usr/share/man/man1/q5v-update.1.gz
    ./usr/share/man/man1/q5v-updater.1.gz
    "./usr/share/metainfo/$metainfo_id.metainfo.xml"
)
# What JUCE opens with dlopen and the window cannot do without, which shlibdeps never sees,
# and what only dpkg-shlibdeps puts there (ALSA, the C and C++ runtimes): without dpkg-dev
# those would silently be missing.
required_depends=(libx11-6 libxext6 libxinerama1 libxrandr2 libxcursor1 fontconfig-config
                  libasound2 libfreetype6 libc6 libstdc++6)

scratch=$(mktemp -d)
q5v_at_exit 'rm -rf "$scratch"'

# Bare package names of a Depends-style field: no versions, no architectures, alternatives split.
names_of() {
    tr ',|' '\n\n' <<<"$1" | sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | sed '/^$/d'
}

# ---- make the package -----------------------------------------------------------------
[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake: is it a configured build folder?"
if [ -n "$given_deb" ]; then
    [ -f "$given_deb" ] || fail "no package at $given_deb"
    deb="$given_deb"
else
    # The cpack of the CMake that configured the folder; it builds what is out of date first.
    cpack=$(sed -n 's/^CMAKE_CPACK_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
    [ -x "$cpack" ] || cpack=cpack
    (cd "$build" && "$cpack" --config CPackConfig.cmake -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 \
        || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
    debs=("$scratch"/out/*.deb)
    [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
    deb="${debs[0]}"
fi
arch=$(dpkg --print-architecture)
case "$(basename "$deb")" in
    "${package}_"*"_${arch}.deb") ok "the package: $(basename "$deb")" ;;
    *) fail "unexpected package file name $(basename "$deb")" ;;
esac

# ---- control fields -------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', expected $arch"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\.invalid\>$ ]] || fail "Maintainer '$(field Maintainer)' is not a placeholder .invalid address"
full_description=$(field Description)
description=$(head -n 1 <<<"$full_description")
extended=$(tail -n +2 <<<"$full_description")
[ -n "$description" ] && [ "${#description}" -le 80 ] || fail "the Description's summary is empty or too long: $description"
[ "$(grep -c '[[:alnum:]]' <<<"$extended")" -ge 3 ] || fail "the extended description is missing or a line or two: '$extended'"
awk 'length > 80 || !/^ / { exit 1 }' <<<"$extended" || fail "the extended description has a line not indented or over 80 characters"
ok "Package $package, Architecture $arch, Maintainer $(field Maintainer)"
ok "Description: $description, with an extended description of $(wc -l <<<"$extended") lines"

# The version is the project's, and it owns up to the placeholder image when that is embedded.
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
image=$(sed -n 's/^Q5V_FIRMWARE_IMAGE:FILEPATH=//p' "$build/CMakeCache.txt")
version=$(field Version)
[ -n "$project_version" ] && [ -f "$image" ] || fail "cannot read the project version or the image from $build/CMakeCache.txt"
# Debian revision 1 of the project's version: the package is never made apart from the tree.
if [ "$(sha256sum <"$image")" = "$(sha256sum <"$Q5V_ROOT/firmware-image/placeholder.bin")" ]; then
    [ "$version" = "${project_version}~placeholder-1" ] || fail "Version '$version' hides the placeholder image"
    grep -q PLACEHOLDER <<<"$description" || fail "Description hides the placeholder image"
    grep -q PLACEHOLDER <<<"$extended" || fail "the extended description hides the placeholder image"
    ok "Version $version, marked as carrying the placeholder image"
else
    [ "$version" = "${project_version}-1" ] || fail "Version '$version', expected ${project_version}-1"
    ! grep -qi placeholder <<<"$version $full_description" || fail "a real image's package says placeholder"
    ok "Version $version"
fi

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$release" = yes ]; then
    [ "$build_type" = Release ] || fail "a release package must come from a Release build, not '$build_type'"
fi
ok "made from a $build_type build"

# ---- the file list --------------------------------------------------------------------
dpkg-deb -c "$deb" >"$scratch/contents"
grep -v '^d' "$scratch/contents" | awk '{ print $6 }' | sort >"$scratch/files"
printf '%s\n' "${expected_files[@]}" | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" >&2 || fail "the package holds other files than expected (- missing, + extra)"
if awk '$2 != "root/root" { bad = 1 } END { exit !bad }' "$scratch/contents"; then
    fail "not everything in the package belongs to root"
fi
for binary in q5v-updater q5v-update q5v-emulator; do
    grep -q "^-rwxr-xr-x .* \./usr/bin/$binary\$" "$scratch/contents" || fail "usr/bin/$binary is not mode 0755"
done
ok "file list is exactly: ${expected_files[*]} (all root-owned, programs 0755)"

# ---- lintian ---------------------------------------------------------------------------
# Every error and warning fails, overridden ones aside (each override gives its reason).
# Lintian says it would rather not run as root, which is no finding.
lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$scratch/lintian" 2>&1 \
    || { cat "$scratch/lintian" >&2; fail "lintian reports errors or warnings"; }
grep -E '^[EW]: ' "$scratch/lintian" >&2 && fail "lintian reports errors or warnings"
ok "lintian: 0 errors, 0 warnings"

# ---- unpack into a scratch root -------------------------------------------------------
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for binary in q5v-updater q5v-update q5v-emulator; do
    [ -x "$root/usr/bin/$binary" ] || fail "$binary is not executable after unpacking"
    file -b "$root/usr/bin/$binary" | grep -q '^ELF .*executable' || fail "$binary is not an ELF executable"
    ! ldd "$root/usr/bin/$binary" | grep -q 'not found' || fail "$binary links a library that is missing here"
done
ok "unpacked into a scratch root with dpkg-deb -x; both programs are ELF executables with every library found"

# ---- licence and changelog ------------------------------------------------------------
doc="$root/usr/share/doc/$package"
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright is not in the machine-readable format: $(head -n 1 "$doc/copyright")"
# Its paragraphs: a Files: * paragraph under GPL-3+, and the licence's text in a paragraph of
# its own, since Files names it by its short name alone.
awk -v RS= '
    /(^|\n)Files: \*(\n|$)/ && /\nCopyright: [^\n]+/ && /\nLicense: GPL-3\+(\n|$)/ { files = 1 }
    /^License: GPL-3\+\n / && /either version 3 of the License, or\n \(at your option\) any later version/ { text = 1 }
    END { exit !(files && text) }' "$doc/copyright" || fail "copyright lacks Files: * under GPL-3+ or the licence's text"
cmp -s "$Q5V_ROOT/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL version 3"
ok "copyright: machine-readable, every file GPL-3+ with the licence's text; LICENSE is the GPL-3"

gzip -t "$doc/changelog.Debian.gz" || fail "changelog.Debian.gz is no gzip file"
changelog_version=$(zcat "$doc/changelog.Debian.gz" | sed -n '1s/^q5v-updater (\([^)]*\)) .*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's entry is for '$changelog_version', the package is $version"
ok "changelog.Debian.gz: its entry is for $version"

# ---- the README, where the programs say it is ------------------------------------------
gzip -t "$doc/README.md.gz" || fail "README.md.gz is no gzip file"
cmp -s <(zcat "$doc/README.md.gz") "$Q5V_ROOT/README.md" || fail "README.md.gz is not the README of the source tree"
# Both programs' --help, and the window program's line about an argument it ignores, name the
# installed README; each file they name must be one the package holds. Without a display the
# window program says its line and ends.
env -u DISPLAY "$root/usr/bin/q5v-update" --help >"$scratch/pointers" 2>&1 || fail "q5v-update --help failed"
env -u DISPLAY "$root/usr/bin/q5v-updater" --help >>"$scratch/pointers" 2>&1 || fail "q5v-updater --help failed"
env -u DISPLAY "$root/usr/bin/q5v-updater" firmware.bin >>"$scratch/pointers" 2>&1 || true
grep -q 'takes no arguments and ignores them' "$scratch/pointers" || fail "q5v-updater did not say that it ignores an argument"
mapfile -t named < <(grep -o '/usr/share/doc/[^ ,)]*' "$scratch/pointers")
[ "${#named[@]}" -eq 3 ] || { cat "$scratch/pointers" >&2; fail "expected the two --help texts and the ignored argument's line to name the installed README, got: ${named[*]}"; }
for file in "${named[@]}"; do
    [ -f "$root$file" ] || fail "the programs point to $file, which the package does not hold"
done
ok "README.md.gz is the source tree's README, at ${named[0]}, where both --help texts and the window program's hint point"

# ---- manual pages ---------------------------------------------------------------------
man_text() { MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -l "$1" 2>"$scratch/man-warnings"; }
for program in q5v-updater q5v-update q5v-emulator; do
    page="$root/usr/share/man/man1/$program.1.gz"
    man_text "$page" >"$scratch/$program.man" || fail "man cannot show $program(1)"
    [ ! -s "$scratch/man-warnings" ] || { cat "$scratch/man-warnings" >&2; fail "$program(1) has roff warnings"; }
    grep -q "^NAME" "$scratch/$program.man" && grep -q "^ *$program - " "$scratch/$program.man" \
        || fail "$program(1) has no NAME line for $program"
done
grep -qi 'takes no arguments' "$scratch/q5v-updater.man" || fail "q5v-updater(1) does not say that it takes no arguments"
for option in --help --version; do
    grep -qE -- "^ +(--[a-z]+, )*$option( |,|\$)" "$scratch/q5v-updater.man" || fail "q5v-updater(1) does not describe $option"
done
sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$scratch/q5v-updater.man" | grep -qE '(^| )1( |$)' ||
    fail "q5v-updater(1) does not give the exit status 1 for no display"
# Program $1's manual page describes every option its --help lists, at least $2 of them;
# leaves their number in described_options.
man_describes_every_option() {
    local program="$1" options=()
    env -u DISPLAY "$root/usr/bin/$program" --help >"$scratch/$program-help" || fail "$program --help failed"
    mapfile -t options < <(sed -n 's/^  \(-[a-zA-Z], \|    \)\?\(--[a-z-]*\).*/\2/p' "$scratch/$program-help")
    [ "${#options[@]}" -ge "$2" ] || fail "$program --help lists only ${#options[@]} options"
    sed -n '/^OPTIONS/,/^[A-Z]/p' "$scratch/$program.man" >"$scratch/$program-man-options"
    for option in "${options[@]}"; do
        grep -qE "^ +(-[a-zA-Z], )?$option( |,|\$)" "$scratch/$program-man-options" || fail "$program(1) does not describe $option, which --help lists"
    done
    described_options=${#options[@]}
}
man_describes_every_option q5v-emulator 10
emulator_options=$described_options
# q5v-update(1) describes every option its --help lists, and every exit status.
man_describes_every_option q5v-update 11
update_options=$described_options
sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$scratch/q5v-update.man" >"$scratch/update-man-status"
for status in 0 2 3 4 5 11 12 13 14 15 130; do
    grep -qE "(^| )$status(,| |\$)" "$scratch/update-man-status" || fail "q5v-update(1) does not give the exit status $status"
done

# Each page names the other two under SEE ALSO, and its FILES the README the package holds.
programs=(q5v-updater q5v-update q5v-emulator)
for program in "${programs[@]}"; do
    see_also=$(sed -n '/^SEE ALSO/,/^[A-Z]/p' "$scratch/$program.man")
    for other in "${programs[@]}"; do
        [ "$other" = "$program" ] || grep -qE "(^| )$other\(1\)" <<<"$see_also" || fail "$program(1) does not name $other(1) under SEE ALSO"
    done
done
for program in q5v-updater q5v-update; do
    sed -n '/^FILES/,/^[A-Z]/p' "$scratch/$program.man" | grep -q "/usr/share/doc/$package/README.md.gz" \
        || fail "$program(1) does not name the installed README under FILES"
done

# q5v-update(1) gives every message of the README's table, each with the table's exit status:
# the first status after a message's first mention is its own. A message of step N is
# written "N-(S)" alone where several share an entry.
tr -s '[:space:]' ' ' < <(sed -n '/^MESSAGES/,/^[A-Z]/p' "$scratch/q5v-update.man") >"$scratch/update-man-messages"
messages_checked=0
while IFS='|' read -r _ first_cell _ _ _ status_cell _; do
    status=$(tr -d '[:space:]' <<<"$status_cell")
    mapfile -t row_messages < <(sed 's/ (title "[^"]*")//' <<<"$first_cell" | grep -o '"[^"]*"' | tr -d '"')
    [ "${#row_messages[@]}" -gt 0 ] && [[ "$status" =~ ^[0-9]+$ ]] || fail "cannot read the README's row: |$first_cell|$status_cell|"
    for message in "${row_messages[@]}"; do
        key=${message#Time out error. }
        after=$(awk -v key="$key" '{ at = index($0, key); if (at) print substr($0, at + length(key)) }' "$scratch/update-man-messages")
        [ -n "$after" ] || fail "q5v-update(1) does not give the message \"$message\" under MESSAGES"
        given=$(grep -oE 'Status [0-9]+\.' <<<"$after" | head -n 1 | tr -dc '0-9')
        [ "$given" = "$status" ] || fail "q5v-update(1) gives \"$message\" the status ${given:-none}, the README $status"
        messages_checked=$((messages_checked + 1))
    done
done < <(sed -n '/^## What the messages mean/,/^## /p' "$Q5V_ROOT/README.md" | grep '^| "')
[ "$messages_checked" -ge 12 ] || fail "read only $messages_checked messages from the README's table"
sed -n '/^A DEVICE LEFT IN UPDATE MODE/,/^[A-Z]/p' "$scratch/q5v-update.man" | grep -q -- '--find' \
    || fail "q5v-update(1) has no section on a device left in update mode that names --find"
ok "SEE ALSO of each page names the other two; q5v-updater(1) and q5v-update(1) name the installed README;" \
   "q5v-update(1) gives all $messages_checked messages of the README's table with their exit statuses, and a device left in update mode"
ok "manual pages q5v-updater(1) (no arguments but --help and --version, exit status 1), q5v-update(1) (all $update_options options of --help, every exit status) and q5v-emulator(1) (all $emulator_options options of --help) show without warnings"

# ---- AppStream metadata ---------------------------------------------------------------
metainfo="$root/usr/share/metainfo/$metainfo_id.metainfo.xml"
# Plain, as a user or a software centre validates it: every address it names must answer.
appstreamcli validate "$metainfo" >"$scratch/appstream" 2>&1 \
    || { cat "$scratch/appstream" >&2; fail "appstreamcli validate rejects the metainfo"; }
# The tree as installed: the launchable names a desktop entry that the package holds.
appstreamcli validate-tree "$root" >>"$scratch/appstream" 2>&1 \
    || { cat "$scratch/appstream" >&2; fail "appstreamcli validate-tree rejects the installed tree"; }
tag() { sed -n "s|^ *<$1[^>]*>\(.*\)</$1>\$|\1|p" "$metainfo"; }
[ "$(tag id)" = "$metainfo_id" ] || fail "the metainfo's id is '$(tag id)', not its file's name $metainfo_id"
[ -n "$(tag summary)" ] || fail "the metainfo has no summary"
grep -q '<description>' "$metainfo" && grep -q '<p>' "$metainfo" || fail "the metainfo has no description"
[ "$(tag launchable)" = "q5v-updater.desktop" ] || fail "the metainfo launches '$(tag launchable)', not q5v-updater.desktop"
[ "$(tag project_license)" = "GPL-3.0-or-later" ] || fail "the metainfo's project licence is '$(tag project_license)'"
# No address that cannot answer: a homepage and screenshots come only with real ones.
! grep -q '\.invalid[/<]' "$metainfo" || fail "the metainfo names an address of .invalid: $(grep -m 1 '\.invalid[/<]' "$metainfo")"
mapfile -t screenshots < <(tag image)
for picture in "${screenshots[@]}"; do
    [[ "$picture" =~ ^https:// ]] || fail "screenshot $picture is not an https address"
    # Named after a picture the application tests take, kept in docs/images.
    [ -f "$Q5V_ROOT/docs/images/${picture##*/}" ] || fail "screenshot $picture is none of docs/images"
done
# It names as provided exactly the programs the package installs.
diff -u <(ls "$root/usr/bin" | sort) <(tag binary | sort) >&2 || fail "the metainfo's <binary> entries are not the package's programs (- not named, + not installed)"
grep -q 'q5v-update,' "$metainfo" || fail "the metainfo's description does not say what q5v-update is"
ok "AppStream: provides the binaries" $(tag binary)
ok "AppStream: $metainfo_id passes appstreamcli validate and validate-tree; summary, description," \
   "launchable q5v-updater.desktop, ${#screenshots[@]} screenshots, no .invalid address"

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
libraries=$(for binary in q5v-updater q5v-update q5v-emulator; do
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

# ---- cmake --install ------------------------------------------------------------------
# The build folder installs what the package holds, under any prefix...
cmake=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
[ -x "$cmake" ] || cmake=cmake
"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 \
    || { cat "$scratch/install.log" >&2; fail "cmake --install $build failed"; }
(cd "$scratch/prefix" && find . ! -type d | sed 's|^\./|./usr/|' | sort) >"$scratch/installed"
diff -u "$scratch/expected" "$scratch/installed" >&2 || fail "cmake --install puts other files than the package holds (- missing, + extra)"
ok "cmake --install of the folder installs exactly the package's files"

# ...and a folder where the emulator is not built installs nothing and says what to build.
# The folder's own install script, pointed at an emulator that is not there, stands for one.
emulator_built="$build/bin/q5v-emulator"
unbuilt="$scratch/unbuilt/q5v-emulator"
install_script=$(<"$build/cmake_install.cmake")
[[ "$install_script" == *"$emulator_built"* ]] || fail "the install script does not name $emulator_built"
printf '%s\n' "${install_script//"$emulator_built"/"$unbuilt"}" >"$scratch/unbuilt-install.cmake"
if "$cmake" -DCMAKE_INSTALL_PREFIX="$scratch/half" -P "$scratch/unbuilt-install.cmake" >"$scratch/unbuilt.log" 2>&1; then
    fail "cmake --install went through without the emulator built"
fi
grep -q "Nothing installed: these programs are not built yet" "$scratch/unbuilt.log" && grep -qF "$unbuilt" "$scratch/unbuilt.log" \
    && grep -q "Build them first: cmake --build" "$scratch/unbuilt.log" \
    || { cat "$scratch/unbuilt.log" >&2; fail "cmake --install without the emulator does not say what to build"; }
[ -z "$(find "$scratch/half" ! -type d 2>/dev/null)" ] || fail "cmake --install without the emulator installed: $(find "$scratch/half" ! -type d)"
ok "cmake --install of a folder without the emulator stops before copying anything and names what to build"

# ---- the installed programs run -------------------------------------------------------
grep -q "^Usage: q5v-emulator" "$scratch/q5v-emulator-help" || fail "q5v-emulator --help printed no usage"
ok "installed q5v-emulator --help exits 0 with its usage"
grep -q "^Usage: q5v-update" "$scratch/q5v-update-help" || fail "q5v-update --help printed no usage"
ok "installed q5v-update --help exits 0 with its usage, with no display"

q5v_start_xvfb
program="$root/usr/bin/q5v-updater"
"$program" >"$scratch/updater.log" 2>&1 &
updater_pid=$!
q5v_at_exit 'kill "$updater_pid" 2>/dev/null || true'

if ! window=$(q5v_wait_for_window "$title" "$updater_pid"); then
    kill -0 "$updater_pid" 2>/dev/null || { cat "$scratch/updater.log" >&2; fail "the installed updater ended before showing its window"; }
    fail "no window titled \"$title\" within 30 s"
fi
[ "$(readlink "/proc/$updater_pid/exe")" = "$program" ] || fail "the window's process is not the installed program"
ok "the installed $program shows its window \"$title\""

sleep 0.5
q5v_click_control "$window" exit
q5v_expect_exit_status "$updater_pid" 0
ok "\"Exit\" ends it with status 0"

echo "PASS: package"
