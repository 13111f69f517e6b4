# SPDX-License-Identifier: GPL-3.0-or-later
# Shared set-up for the Windows cross-build and its tests under wine. Sourced, not run.

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    source "$(dirname "${BASH_SOURCE[0]}")/common.sh" && q5v_print_help "$0"
    exit 0
fi

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

Q5V_WINDOWS_BUILD="${Q5V_WINDOWS_BUILD:-$Q5V_ROOT/build-windows}"
Q5V_WINDOWS_CACHE="${Q5V_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q5v-windows}"
Q5V_MINGW_TRIPLE=x86_64-w64-mingw32

# The cross compiler, the target's zlib, GoogleTest's source, dpkg-source for the image
# libraries' source packages, and the host's C compiler for the tests' host tools.
Q5V_WINDOWS_BUILD_PACKAGES=(
    cmake make ccache dpkg-dev juce-modules-source googletest
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev gcc libc6-dev
)
# What the tests run the programs with: wine on a virtual X server; nsis for the installer.
Q5V_WINDOWS_TEST_PACKAGES=(wine wine64 xvfb xauth xdotool x11-utils imagemagick tesseract-ocr tesseract-ocr-eng
                           binutils-mingw-w64-x86-64 nsis)

# The loader of 64-bit Windows programs, which all of ours are. Debian's `wine` starts the
# 32-bit loader whenever wine32 is installed, and on a kernel that cannot run 32-bit programs
# nothing then starts at all ("Exec format error"); wine64 needs no 32-bit support.
q5v_windows_find_wine() {
    Q5V_WINE=$(PATH="$PATH:/usr/lib/wine:/usr/lib64/wine" command -v wine64) || {
        echo "wine's 64-bit loader (wine64) is missing; ./scripts/test-windows installs it" >&2
        return 1
    }
    # wine starts a program's child processes, explorer's and notepad's among them, with it too.
    export Q5V_WINE WINELOADER=$Q5V_WINE
}

# True when this kernel runs 32-bit programs; otherwise false, and says why in one line.
q5v_can_run_32_bit() {
    "$Q5V_ROOT/tests/windows/can-run-32-bit.sh" "$Q5V_WINDOWS_BUILD"
}

# wine32, which runs the installer's 32-bit stub, is a package of the i386 architecture,
# which dpkg must know first. Only where a 32-bit program runs: elsewhere it could never
# start, and the architecture and wine32 are left as they are.
q5v_windows_install_wine32() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' wine32:i386 2>/dev/null)" != installed ] || return 0
    local why
    if ! why=$(q5v_can_run_32_bit); then
        echo "Not installing wine32: $why. The installer test, whose stub is 32-bit, will be skipped."
        return 0
    fi
    dpkg --print-foreign-architectures | grep -qx i386 || {
        echo "Adding the i386 architecture for wine32."
        q5v_as_root dpkg --add-architecture i386
    }
    q5v_apt_update
    q5v_apt_get install -y -qq --no-install-recommends wine32:i386
}

# True when apt knows where to fetch Debian source packages from.
q5v_have_deb_src() {
    grep -Eqs '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources
}

# Adds deb-src entries for the Debian registry the machine already uses (the same URIs,
# suites and keys as its enabled deb entries), so that source packages match its binaries.
q5v_add_deb_src() {
    local list=/etc/apt/sources.list.d/q5v-deb-src.sources entries
    entries=$(
        # deb822 files: each stanza whose Types has deb, with deb-src instead.
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -f "$file" ] || continue
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:([^\n]*[[:space:]])?deb([[:space:]]|$)/ && !/(^|\n)Enabled:[[:space:]]*no/ {
                     sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
        done
        # One-line entries, turned into deb822 stanzas of their own.
        [ ! -f /etc/apt/sources.list ] ||
            awk '$1 == "deb" { options = ""; i = 2
                               if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                               printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
                               for (j = i + 2; j <= NF; j++) printf " %s", $j
                               printf "\n\n" }' /etc/apt/sources.list
    )
    if [ -z "$entries" ]; then
        echo "No Debian package source in apt's lists to add a deb-src entry for." >&2
        return 1
    fi
    echo "Adding deb-src entries for the machine's Debian registry ($list)."
    printf '%s\n' "$entries" | q5v_as_root tee "$list" >/dev/null
    q5v_apt_update
}

# Fetches the newest version of a Debian source package that the registry still has (a
# security update's source may be listed before its mirror carries it) into the current
# folder, and names the version fetched.
q5v_fetch_source_package() {
    local package=$1 version
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -r -V); do
        if apt-get source -qq "$package=$version" >"fetch-$package.log" 2>&1; then
            echo "$package $version"
            return 0
        fi
    done
    cat "fetch-$package.log" >&2
    echo "Could not fetch the source package $package." >&2
    return 1
}

# libpng and libjpeg-turbo for the target, static, from Debian's source packages: built once
# into the cache, in a folder named after the versions of the machine's own libraries and
# of the compiler, so that an update of either builds them again.
q5v_windows_image_libraries() {
    local key
    key=$(apt-cache policy libpng-dev libjpeg62-turbo-dev | awk '/Candidate:/ { printf "%s-", $2 }'
          "$Q5V_MINGW_TRIPLE-gcc-posix" -dumpversion)
    Q5V_MINGW_PREFIX="$Q5V_WINDOWS_CACHE/image-libraries-$(printf '%s' "$key" | md5sum | cut -c1-12)"
    [ ! -f "$Q5V_MINGW_PREFIX/.complete" ] || return 0

    q5v_have_deb_src || q5v_add_deb_src
    local work
    work=$(mktemp -d)
    echo "Building libpng and libjpeg-turbo for Windows into $Q5V_MINGW_PREFIX"
    (
        cd "$work"
        mkdir -p "$Q5V_MINGW_PREFIX"
        { q5v_fetch_source_package libpng1.6 && q5v_fetch_source_package libjpeg-turbo; } >"$Q5V_MINGW_PREFIX/sources.txt"
        local toolchain="$Q5V_ROOT/cmake/MinGW-w64-x86_64.cmake"
        cmake -S libjpeg-turbo-*/ -B jpeg -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$Q5V_MINGW_PREFIX" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
            -DWITH_TURBOJPEG=OFF >jpeg.log
        cmake --build jpeg -j "$Q5V_JOBS" >>jpeg.log
        cmake --install jpeg >>jpeg.log
        # The toolkit's loader defines JPEG_INTERNALS and reads the library's private header.
        cp libjpeg-turbo-*/jpegint.h "$Q5V_MINGW_PREFIX/include/"
        # jconfig.h leaves out its boolean typedef once Windows' rpcndr.h has made one, but the
        # toolkit includes the library inside a namespace of its own, where it then finds none.
        # The same type again is harmless, so it is always declared.
        sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
            "$Q5V_MINGW_PREFIX/include/jconfig.h"
        grep -qx 'typedef unsigned char boolean;' "$Q5V_MINGW_PREFIX/include/jconfig.h"
        cmake -S libpng1.6-*/ -B png -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$Q5V_MINGW_PREFIX" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
            -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="/usr/$Q5V_MINGW_TRIPLE/lib/libz.a" \
            -DZLIB_INCLUDE_DIR="/usr/$Q5V_MINGW_TRIPLE/include" >png.log
        cmake --build png -j "$Q5V_JOBS" >>png.log
        cmake --install png >>png.log
    )
    rm -rf "$work"
    touch "$Q5V_MINGW_PREFIX/.complete"
}

q5v_windows_configure() {
    local juce_dir
    juce_dir=$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig\.cmake$')")
    cmake -S "$Q5V_ROOT" -B "$Q5V_WINDOWS_BUILD" -DCMAKE_BUILD_TYPE="${Q5V_WINDOWS_BUILD_TYPE:-Release}" \
        -DCMAKE_TOOLCHAIN_FILE="$Q5V_ROOT/cmake/MinGW-w64-x86_64.cmake" ${Q5V_WINE:+-DQ5V_WINE="$Q5V_WINE"} \
        -DQ5V_WITHOUT_32_BIT="$Q5V_WINDOWS_BUILD/host/without-32-bit" \
        -DQ5V_MINGW_PREFIX="$Q5V_MINGW_PREFIX" -DJUCE_DIR="$juce_dir" "$@" >/dev/null
}

q5v_windows_build() {
    cmake --build "$Q5V_WINDOWS_BUILD" -j "$Q5V_JOBS" "$@"
}

# The host's tools the Windows tests use: a jail for commands that shows what a kernel without
# 32-bit support does to them.
q5v_windows_host_tools() {
    local jail="$Q5V_WINDOWS_BUILD/host/without-32-bit" source="$Q5V_ROOT/tests/windows/without-32-bit.c"
    [ "$jail" -nt "$source" ] && return 0
    mkdir -p "$(dirname "$jail")"
    cc -O2 -Wall -Wextra -Werror -o "$jail" "$source"
}

# A wine prefix of the build's own, made once: no dialogs for the browser or .NET runtimes
# wine would offer, and a virtual desktop, in which windows and boxes take clicks and keys
# without a window manager.
q5v_windows_wine_prefix() {
    export WINEPREFIX="$Q5V_WINDOWS_BUILD/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # A prefix made before wine32 came (or by another wine) lacks what the new one needs.
    local made_by
    made_by="$("$Q5V_WINE" --version) $Q5V_WINE wine32:$(dpkg-query -W -f='${db:Status-Status}' wine32:i386 2>/dev/null || true)"
    [ "$(cat "$WINEPREFIX/.q5v-ready" 2>/dev/null)" != "$made_by" ] || return 0
    rm -rf "$WINEPREFIX"
    "$Q5V_WINE" wineboot --init >/dev/null 2>&1
    "$Q5V_WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    "$Q5V_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
    wineserver --wait
    echo "$made_by" >"$WINEPREFIX/.q5v-ready"
}

# Starts wine's server, its services and the virtual desktop before any test, with their
# output going nowhere. Started by a test instead, they would inherit its output and keep it
# open after the test ends, and CTest would wait for it until the test's time-out.
q5v_windows_start_wine() {
    wineserver --persistent
    "$Q5V_WINE" wineboot >/dev/null 2>&1 </dev/null
    "$Q5V_WINE" explorer /desktop=Default,1280x1024 >/dev/null 2>&1 </dev/null &
    Q5V_WINE_DESKTOP_PID=$!
    # A program that finds no desktop gets no display driver either, and the toolkit then
    # crashes at its first window (it does not check that DXGI answered).
    if ! q5v_poll_within 600 q5v_windows_desktop_shown; then
        echo "wine's virtual desktop did not come up within $((60 * Q5V_TIME_SCALE)) s." >&2
        return 1
    fi
    # The desktop closes once no program has a window on it, between two tests; a
    # minimised notepad keeps it up for the whole run, out of the tests' way.
    "$Q5V_WINE" start /min notepad.exe >/dev/null 2>&1 </dev/null
}

q5v_windows_desktop_shown() {
    grep -q '"Default - Wine desktop"' <<<"$(xwininfo -root -tree 2>/dev/null)"
}

q5v_windows_stop_wine() {
    wineserver --kill 2>/dev/null || true
    wait "${Q5V_WINE_DESKTOP_PID:-}" 2>/dev/null || true
}
